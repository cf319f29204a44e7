// The models' engine on turned pages: whether tall lines are columns of characters, and the
// model that tells which way up a line stands.

#include "ocr/pp_ocr.h"

#include "ocr/line_reader.h"
#include "ocr/onnx_runtime.h"
#include "ocr/orientation.h"
#include "ocr/parallel.h"
#include "ocr/pp_ocr_shared.h"
#include "ocr/tesseract_lines.h"
#include "ocr/vertical.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kestrune {

using namespace pp_ocr;

namespace {

// The orientation data are sure from this on; below it, their finding the characters upright
// counts for this much of the reader's certainty on each column.
constexpr float kSureTurn = 1.0F;
constexpr double kColumnsLean = 0.1;
// The tallest lines that are read both ways to tell.
constexpr size_t kProbedColumns = 3;
// Threads for reading them: each holds an engine of Tesseract's data while the program runs.
constexpr unsigned kProbeThreads = 4;

}  // namespace

std::optional<bool> PpOcr::columns_by_their_data(const QImage& rgb,
                                                 const std::vector<const TextBox*>& tall,
                                                 double angle) {
    // Tesseract's data for columns read real columns with some three quarters certainty and
    // a line on its side with a sixth; its data for lines, the other way round.
    TesseractLines& lines = other_reader(false);
    if (!lines.available() || tall.empty())
        return std::nullopt;
    const auto mean = [](const std::optional<OtherReading>& read) {
        return read ? read->mean_confidence() : 0.0;
    };
    // Each tall line is read four ways (as a column with either data, on its side both ways
    // up), all at once: one after the other they took most of a turned page's time.
    std::vector<TesseractLines*> column_data;
    for (const bool japanese : {false, true}) {
        if (other_reader(japanese, true).available())
            column_data.push_back(&other_reader(japanese, true));
    }
    if (column_data.empty())
        return std::nullopt;
    std::vector<QImage> sides;
    for (const TextBox* box : tall) {
        sides.push_back(turned(rgb.copy(box->rect), -angle));
        sides.push_back(turned(sides.back(), 180));
    }
    const size_t ways = column_data.size() + 2;
    std::vector<double> means(tall.size() * ways, 0.0);
    for_each_index(means.size(), std::min(reading_threads(), kProbeThreads), [&](size_t k) {
        const size_t box = k / ways;
        const size_t way = k % ways;
        if (way < column_data.size()) {
            means[k] = mean(column_data[way]->read_raw(rgb, tall[box]->rect));
        } else {
            const QImage& side = sides[2 * box + (way - column_data.size())];
            means[k] = mean(lines.read_raw(side, side.rect()));
        }
        return true;
    });
    double as_columns = 0;
    double as_turned = 0;
    for (size_t box = 0; box < tall.size(); ++box) {
        const auto first = means.begin() + std::ptrdiff_t(box * ways);
        const auto sideways = first + std::ptrdiff_t(column_data.size());
        as_columns += *std::max_element(first, sideways);
        as_turned += std::max(*sideways, *(sideways + 1));
    }
    return as_columns > as_turned;
}

bool PpOcr::reads_as_columns(const QImage& rgb, const std::vector<TextBox>& boxes, double angle) {
    std::vector<const TextBox*> tall;
    for (const TextBox& box : boxes) {
        if (box.rect.height() >= 2 * box.rect.width())
            tall.push_back(&box);
    }
    std::sort(tall.begin(), tall.end(), [](const TextBox* a, const TextBox* b) {
        return a->rect.height() > b->rect.height();
    });
    tall.resize(std::min(tall.size(), kProbedColumns));
    if (const std::optional<bool> told = columns_by_their_data(rgb, tall, angle))
        return *told;
    // Without them: the line reader reads characters on their side nearly as surely as
    // upright ones; the orientation data look at the characters themselves, and where they
    // are sure, they say.
    const std::optional<CharacterTurn> turn = character_turn(rgb, m_tessdata_dir);
    const bool upright = turn && (turn->degrees == 0 || turn->degrees == 180);
    if (turn && turn->confidence >= kSureTurn)
        return upright;
    const auto certainty = [&](const QImage& line) {
        ReadLine read;
        QString ignored;
        if (!read_line(*m_recognition, m_dictionary, line, line.rect(), &read, &ignored))
            return 0.0;
        return double(read.confidence);
    };
    double as_columns = 0;
    double as_turned = 0;
    for (const TextBox* box : tall) {
        as_columns += certainty(column_as_row(rgb, box->rect));
        const QImage side = turned(rgb.copy(box->rect), -angle);
        as_turned += std::max(certainty(side), certainty(turned(side, 180)));
    }
    // Unsure data that find the characters upright tip a near call; otherwise the reader must
    // be surer of the columns.
    const double lean = upright ? kColumnsLean * double(tall.size()) : 0.0;
    return !tall.empty() && as_columns + lean > as_turned;
}

OnnxModel* PpOcr::direction_model() {
    // Loaded when a picture first needs it: most selections are upright screen text, and the
    // model's session holds some ten megabytes.
    if (m_direction || m_direction_missing)
        return m_direction.get();
    QString why;
    QFile file(m_files.direction);
    if (file.open(QIODevice::ReadOnly))
        m_direction = OnnxModel::load(m_files.runtime, file.readAll(), &why, m_stop);
    else
        why = file.errorString();
    // Without it a turned page still reads (upside down when it was turned so); said once.
    m_direction_missing = !m_direction;
    if (m_direction_missing)
        qWarning(
            "local OCR: the direction model %s is not usable (%s); pictures turned upside "
            "down are read as they stand",
            qPrintable(QDir::toNativeSeparators(m_files.direction)), qPrintable(why));
    return m_direction.get();
}

}  // namespace kestrune

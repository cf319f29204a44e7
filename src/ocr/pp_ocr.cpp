#include "ocr/pp_ocr.h"

#include "ocr/box_reading.h"
#include "ocr/layout.h"
#include "ocr/line_finder.h"
#include "ocr/line_reader.h"
#include "ocr/lone_marks.h"
#include "ocr/look_alikes.h"
#include "ocr/onnx_runtime.h"
#include "ocr/orientation.h"
#include "ocr/page_layout.h"
#include "ocr/parallel.h"
#include "ocr/picture.h"
#include "ocr/pp_ocr_shared.h"
#include "ocr/tesseract_lines.h"
#include "ocr/vertical.h"
#include "platform/free_memory.h"
#include "platform/ocr_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <tuple>

#ifndef KESTRUNE_PPOCR_INSTALL_DIR
#define KESTRUNE_PPOCR_INSTALL_DIR ""
#endif

namespace kestrune {

using namespace pp_ocr;

namespace {

// The models' arenas keep up to this much over the loaded engine between recognitions: the
// next one reuses it instead of faulting in fresh pages, which took a third of its time.
// Beyond it (after a whole screen, several hundred megabytes) everything goes back.
constexpr long long kKeptArenaBytes = 100LL << 20;
// Below this mean certainty of the reader over a picture's characters the text may stand upside
// down (upright text reads at 0.9 and more).
constexpr double kDoubtfulReading = 0.8;

QString first_existing(const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    return candidates.isEmpty() ? QString() : candidates.front();
}

}  // namespace

PpOcrFiles default_pp_ocr_files(const QString& dir) {
    const QString app_dir = QCoreApplication::applicationDirPath();
    const QStringList dirs = !dir.isEmpty() ? QStringList{dir}
                                            : QStringList{
                                                  app_dir + QStringLiteral("/ocr-models"),
                                                  QString::fromUtf8(KESTRUNE_PPOCR_INSTALL_DIR),
                                              };
    const auto find = [&](const QString& name) {
        QStringList candidates;
        for (const QString& folder : dirs) {
            if (!folder.isEmpty())
                candidates << QDir(folder).filePath(name);
        }
        return first_existing(candidates);
    };
    PpOcrFiles files;
#ifdef _WIN32
    files.runtime = find(QStringLiteral("onnxruntime.dll"));
#else
    files.runtime = find(QStringLiteral("libonnxruntime.so.1"));
#endif
    files.detection = find(QStringLiteral("ch_PP-OCRv4_det_infer.onnx"));
    files.recognition = find(QStringLiteral("ch_PP-OCRv4_rec_infer.onnx"));
    files.dictionary = find(QStringLiteral("ppocr_keys_v1.txt"));
    files.direction = find(QStringLiteral("ch_ppocr_mobile_v2.0_cls_infer.onnx"));
    return files;
}

PpOcr::PpOcr(PpOcrFiles files, LocalLanguage language, QString tessdata_dir)
    : m_files(std::move(files)),
      m_language(language),
      m_tessdata_dir(std::move(tessdata_dir)),
      m_stop(std::make_shared<RunStop>()) {}

void PpOcr::warm_up() {
    QString ignored;  // a recognition that follows says what is wrong
    if (!load(&ignored))
        return;
    // A model's first run sets up what later ones reuse and takes several times as long, and
    // the arenas grow to what a selection needs: the finder runs once on a blank picture of
    // a usual selection's size, the reader on a line of a window's width (at its height, a
    // line of 16 px across 500) on every reading thread at once, as a recognition reads.
    QImage blank(1600, 480, QImage::Format_RGB888);
    blank.fill(Qt::white);
    QString error;
    find_lines(*m_detection, blank.copy(0, 0, 640, 480), 1, &error);
    const QRect line_box(0, 0, 1600, 48);
    for_each_index(reading_threads(), reading_threads(), [&](size_t) {
        ReadLine line;
        QString ignored_error;
        read_line(*m_recognition, m_dictionary, blank, line_box, &line, &ignored_error);
        return true;
    });
}

void PpOcr::interrupt() {
    m_stop->stop();
}

PpOcr::~PpOcr() {
    m_detection.reset();
    m_recognition.reset();
    m_direction.reset();
    platform::release_free_memory();
}

bool PpOcr::load(QString* error) {
    if (m_detection && m_recognition)
        return true;
    const auto damaged = [&](const QString& path, const QString& why) {
        *error =
            QStringLiteral("本地识别模型 %1 缺失或已损坏，无法识别文字。请重新安装本程序。（%2）")
                .arg(QFileInfo(path).fileName(), why);
        return false;
    };
    QString why;
    if (!OnnxModel::runtime_usable(m_files.runtime, &why)) {
        m_runtime_unusable = true;
        *error = QStringLiteral("本地识别引擎的运行库 %1 无法载入（%2）。%3")
                     .arg(QDir::toNativeSeparators(m_files.runtime), why,
                          platform::model_runtime_remedy());
        return false;
    }
    QFile dictionary(m_files.dictionary);
    if (!dictionary.open(QIODevice::ReadOnly))
        return damaged(m_files.dictionary, dictionary.errorString());
    m_dictionary.clear();
    for (const QByteArray& line : dictionary.readAll().split('\n')) {
        QString entry = QString::fromUtf8(line);
        if (entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
        if (!entry.isEmpty())
            m_dictionary << entry;
    }
    if (m_dictionary.size() < 100)
        return damaged(m_files.dictionary, QStringLiteral("too few characters"));
    m_known.clear();
    for (const QString& entry : std::as_const(m_dictionary)) {
        if (entry.size() == 1)
            m_known.insert(entry.front());
    }

    for (const auto& [path, model, threads] :
         {std::tuple{m_files.detection, &m_detection, int(finder_run_threads())},
          std::tuple{m_files.recognition, &m_recognition, 1}}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return damaged(path, file.errorString());
        *model = OnnxModel::load(m_files.runtime, file.readAll(), &why, m_stop, threads);
        if (!*model)
            return damaged(path, why);
    }
    // What making the sessions took and let go (the models' bytes, their graphs before they
    // were optimised) goes back to the system: a tenth of the loaded engine.
    platform::release_free_memory();
    m_loaded_resident = platform::resident_bytes();
    return true;
}

void PpOcr::give_back_memory() {
    // The smallest inputs the models take: the run itself costs a millisecond or two.
    const std::pair<OnnxModel*, int64_t> models[] = {{m_detection.get(), 32},
                                                     {m_recognition.get(), 48}};
    for (const auto& [model, height] : models) {
        if (model == nullptr)
            continue;
        const Tensor blank{{1, 3, height, 32}, std::vector<float>(size_t(3 * height * 32))};
        Tensor ignored;
        QString error;
        model->run(blank, &ignored, &error, RunMemory::GiveBack);
    }
}

LocalOcrResult PpOcr::recognise(const QImage& picture, OcrControl& control) {
    // What the recognition grew to goes back to the system when it ends, however it ends.
    // Tesseract's data, once loaded for a page of another writing, stay: the size the arena
    // is measured from grows by them, or every such page would give the arena back and the
    // next one grow it again (a fifth of a line's time).
    const size_t engines_before = tesseract_engines();
    const auto released = qScopeGuard([this, engines_before] {
        const bool more_data = tesseract_engines() > engines_before;
        const long long resident = platform::resident_bytes();
        if (more_data || resident < 0 || m_loaded_resident < 0 ||
            resident - m_loaded_resident > kKeptArenaBytes) {
            give_back_memory();
            platform::release_free_memory();
        }
        if (more_data && m_loaded_resident >= 0)
            m_loaded_resident = platform::resident_bytes();
    });
    LocalOcrResult result;
    // The limit counts from the start: loading and line finding included.
    QElapsedTimer elapsed;
    elapsed.start();
    const auto stopped = [&] {
        if (control.cancelled.load())
            result.stopped = control.timed_out.load() ? OcrStop::TimedOut : OcrStop::Cancelled;
        else if (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms)
            result.stopped = OcrStop::TimedOut;
        return result.stopped != OcrStop::None;
    };
    // A stop for an earlier recognition is over; one for this one is seen in `control`.
    m_stop->reset();
    QString error;
    if (!load(&error)) {
        result.error = error;
        return result;
    }
    if (stopped())
        return result;
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2) {
        result.text = kOcrUnrecognisable;
        return result;
    }
    // A model's run that fails because it was stopped is a stop, not a failure.
    const auto failed = [&](const QString& why) {
        if (!stopped())
            result.error = QStringLiteral("本地识别失败：%1").arg(why);
        return result;
    };
    QImage rgb = engine_rgb(picture);
    std::vector<TextBox> boxes = find_lines(*m_detection, rgb, finding_threads(), &error);
    if (!error.isEmpty())
        return failed(error);
    // Stopped while the lines were found: nothing of the picture's text may reach the pane,
    // not even that it holds none.
    if (stopped())
        return result;
    // A page turned or tilted (a scan, a photo, a phone held sideways) is read straightened:
    // its lines found again on the picture turned level, so that each box holds one line and
    // the layout sees rows and columns as the reader of the page does.
    double angle = text_angle(boxes);
    // Lines far taller than wide are a page turned by a quarter, or Chinese or Japanese set
    // in columns: the reader tells which, and columns are read as rows of their characters.
    const bool columns = std::abs(angle) > 45.0 && reads_as_columns(rgb, boxes, angle);
    ColumnsPage columns_page;
    if (columns) {
        std::vector<QImage> rows;
        columns_page.original = rgb;
        for (const TextBox& column : columns_in_reading_order(joined_columns(std::move(boxes)))) {
            rows.push_back(column_as_row(rgb, column.rect));
            columns_page.columns.push_back(column.rect);
        }
        rgb = page_of_rows(rows, &columns_page.rows);
        // Found on the rows' page as on any other: the finder's boxes are what the reader and
        // the layout expect.
        boxes = find_lines(*m_detection, rgb, finding_threads(), &error);
        if (!error.isEmpty())
            return failed(error);
        if (stopped())
            return result;
        angle = 0;
    } else if (angle != 0) {
        rgb = turned(rgb, -angle);
        boxes = find_lines(*m_detection, rgb, finding_threads(), &error);
        if (!error.isEmpty())
            return failed(error);
        if (stopped())
            return result;
    }
    const auto turn_by_half = [&] {
        rgb = turned(rgb, 180);
        boxes = turned_by_half(std::move(boxes), rgb.size());
    };
    // Level lines may stand either way up; the direction model is asked where a turn is
    // likely (the picture was turned by about a quarter) or the reading is doubtful, so an
    // upright screen crop does not pay for it.
    const auto stands_upside_down = [&]() -> std::optional<bool> {
        if (!direction_model())
            return false;
        return upside_down(*m_direction, rgb, boxes, &error);
    };
    if (std::abs(angle) > 45.0) {
        const std::optional<bool> down = stands_upside_down();
        if (!down)
            return failed(error);
        if (*down)
            turn_by_half();
    }
    PageReading read;
    if (!read_page(rgb, boxes, control, elapsed, &read, &error)) {
        if (stopped())
            return result;
        return failed(error);
    }
    if (std::abs(angle) <= 45.0 && read.confidence < kDoubtfulReading && !read.level.empty()) {
        const std::optional<bool> down = stands_upside_down();
        if (!down)
            return failed(error);
        if (*down) {
            turn_by_half();
            PageReading again;
            if (!read_page(rgb, boxes, control, elapsed, &again, &error)) {
                if (stopped())
                    return result;
                return failed(error);
            }
            // The model has been wrong on a line or two of odd text: the better reading stays.
            if (again.confidence > read.confidence)
                read = std::move(again);
        }
    }
    if (!read_other_writing(rgb, &read, control, elapsed, columns, &result.reader,
                            columns ? &columns_page : nullptr))
        return result;
    QString text = arrange_text(read.level);
    for (const ReadBox& box : read.apart) {
        if (!box.text.trimmed().isEmpty())
            text += box.text.trimmed() + QLatin1Char('\n');
    }
    if (columns)
        text = with_long_vowel_marks(text);
    text = with_letters_for_figures(text);
    result.text = text.isEmpty() ? kOcrUnrecognisable : text;
    return result;
}

}  // namespace kestrune

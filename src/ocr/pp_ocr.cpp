#include "ocr/pp_ocr.h"

#include "ocr/box_reading.h"
#include "ocr/layout.h"
#include "ocr/line_finder.h"
#include "ocr/line_reader.h"
#include "ocr/orientation.h"
#include "ocr/lone_marks.h"
#include "ocr/onnx_runtime.h"
#include "ocr/page_layout.h"
#include "ocr/parallel.h"
#include "ocr/picture.h"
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

#ifndef KESTRUNE_PPOCR_INSTALL_DIR
#define KESTRUNE_PPOCR_INSTALL_DIR ""
#endif

namespace kestrune {

namespace {

// A line is read with the ground beside its box, up to this share of its height on either side.
constexpr double kGroundBeside = 0.2;
// Above this many pixels of line width at the reader's height in one picture (some 40 lines
// across a window), the lines are read narrowed by kDenseNarrowing: a whole screen would
// otherwise take minutes on an ordinary machine. A selection of a few lines is read at full
// width, where the dots of an ellipsis stay apart.
constexpr qint64 kDenseReadingFrom = 64000;
constexpr double kDenseNarrowing = 0.75;
// Above this (some 700 lines across windows: a whole 4K screen), narrower still, so that such a
// screen is read within the limit of 30 s on a machine of two cores, for about one word in a
// thousand more read wrong.
constexpr qint64 kCrowdedReadingFrom = 600000;
constexpr double kCrowdedNarrowing = 0.7;
// The models' arenas keep up to this much over the loaded engine between recognitions: the
// next one reuses it instead of faulting in fresh pages, which took a third of its time.
// Beyond it (after a whole screen, several hundred megabytes) everything goes back.
constexpr long long kKeptArenaBytes = 100LL << 20;
// Reading threads at most: beyond this the memory of the runs in flight grows faster than
// the time falls.
constexpr unsigned kMaxReadingThreads = 8;

// Below this mean certainty of the reader over a picture's characters the text may stand upside
// down (upright text reads at 0.9 and more).
constexpr double kDoubtfulReading = 0.8;

// A line the reader read with less certainty than this may be in a writing it does not know;
// this many such lines, of a sentence's width at least (a menu's short items are doubtful as
// often, and tell little), are read as Japanese to tell.
constexpr double kDoubtfulLine = 0.95;
constexpr size_t kProbedLines = 2;
constexpr int kProbedWidth = 8;
// The orientation data are sure from this on; below it, their finding the characters upright
// counts for this much of the reader's certainty on each column.
constexpr float kSureTurn = 1.0F;
constexpr double kColumnsLean = 0.1;
// Another reader's line with fewer Chinese characters and kana than this share of the models'
// reading of it is a failed reading.
constexpr double kOtherReaderShare = 0.6;

// Parts of a large picture seen at once, at most: each run of the finder holds a few hundred
// megabytes while it works.
constexpr unsigned kMaxFindingThreads = 2;

unsigned reading_threads() {
    return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxReadingThreads);
}

unsigned finding_threads() {
    return std::min(reading_threads(), kMaxFindingThreads);
}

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

    for (const auto& [path, model] : {std::pair{m_files.detection, &m_detection},
                                      std::pair{m_files.recognition, &m_recognition}}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return damaged(path, file.errorString());
        *model = OnnxModel::load(m_files.runtime, file.readAll(), &why, m_stop);
        if (!*model)
            return damaged(path, why);
    }
    m_loaded_resident = platform::resident_bytes();
    return true;
}

bool PpOcr::reads_as_columns(const QImage& rgb, const std::vector<TextBox>& boxes,
                             double angle) {
    // The line reader reads characters on their side nearly as surely as upright ones; the
    // orientation data look at the characters themselves, and where they are sure, they say.
    const std::optional<CharacterTurn> turn = character_turn(rgb, m_tessdata_dir);
    const bool upright = turn && (turn->degrees == 0 || turn->degrees == 180);
    if (turn && turn->confidence >= kSureTurn)
        return upright;
    std::vector<const TextBox*> tall;
    for (const TextBox& box : boxes) {
        if (box.rect.height() >= 2 * box.rect.width())
            tall.push_back(&box);
    }
    std::sort(tall.begin(), tall.end(), [](const TextBox* a, const TextBox* b) {
        return a->rect.height() > b->rect.height();
    });
    tall.resize(std::min(tall.size(), kProbedLines + 1));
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
        qWarning("local OCR: the direction model %s is not usable (%s); pictures turned upside "
                 "down are read as they stand",
                 qPrintable(QDir::toNativeSeparators(m_files.direction)), qPrintable(why));
    return m_direction.get();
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

ReadBox PpOcr::read_apart(const QImage& rgb, const TextBox& box, OnnxModel* direction,
                          double narrowing, ReadLine* line, QString* error) {
    QImage level = straightened_line(rgb, box);
    if (direction != nullptr && std::abs(box.angle) > 45.0) {
        const std::optional<bool> down =
            upside_down(*direction, level, {TextBox{level.rect(), 1.0F}}, error);
        if (!down)
            return {};
        if (*down)
            level = turned(level, 180);
    }
    const QRect whole = level.rect();
    if (!read_line(*m_recognition, m_dictionary, level, whole, line, error, narrowing))
        return {};
    const double scale = double(whole.width()) / reading_width(whole.size(), narrowing);
    ReadLine kept = *line;
    ReadBox read = box_from_reading(level, BoxSeen{whole, whole, scale, false}, std::move(kept));
    // Laid out by its place on the page; its characters' places are the straightened line's.
    read.rect = box.rect;
    read.chars.clear();
    read.blanks.clear();
    return read;
}

bool PpOcr::read_page(const QImage& rgb, std::vector<TextBox> boxes, OcrControl& control,
                      const QElapsedTimer& elapsed, PageReading* page, QString* error) {
    std::vector<ReadBox>* read = &page->level;
    // A line that runs apart is no part of the rows: its upright box, tall across several of
    // them, would join them into one.
    std::vector<TextBox> apart_boxes;
    {
        const std::vector<bool> apart = running_apart(boxes);
        std::vector<TextBox> level;
        for (size_t i = 0; i < boxes.size(); ++i)
            (apart[i] ? apart_boxes : level).push_back(boxes[i]);
        boxes = std::move(level);
    }
    const auto lines =
        joined_over_marks(rgb, order_in_lines(grown_to_line_height(std::move(boxes), rgb.rect())));
    std::vector<const TextBox*> all;
    std::vector<TextBox> line_boxes;
    for (const auto& line : lines) {
        for (const TextBox& box : line) {
            all.push_back(&box);
            line_boxes.push_back(box);
        }
    }
    const size_t first_apart = all.size();
    for (const TextBox& box : apart_boxes) {
        all.push_back(&box);
        line_boxes.push_back(box);
    }
    const auto is_apart = [&](size_t i) {
        return i >= first_apart && i < first_apart + apart_boxes.size();
    };
    // Places the finder passed over that may hold a lone brace: kept only when they do.
    const size_t first_mark = all.size();
    std::vector<TextBox> marks;
    for (const QRect& rect : unboxed_marks(rgb, line_boxes))
        marks.push_back({rect, 0});
    for (const TextBox& mark : marks)
        all.push_back(&mark);
    // The boxes are read on as many threads as the machine has cores, each taking the next
    // box not yet taken; the session serves runs from several threads at once.
    qint64 width = 0;
    for (const TextBox* box : all)
        width += reading_width(box->rect.size());
    const double narrowing = width > kCrowdedReadingFrom ? kCrowdedNarrowing
                             : width > kDenseReadingFrom ? kDenseNarrowing
                                                         : 1.0;
    // A line on its side among level ones stands either way up: the direction model, loaded
    // here, since the reading threads share it, says which.
    OnnxModel* direction = nullptr;
    if (std::any_of(apart_boxes.begin(), apart_boxes.end(),
                    [](const TextBox& box) { return std::abs(box.angle) > 45.0; }))
        direction = direction_model();
    read->assign(all.size(), ReadBox());
    std::vector<std::pair<double, int>> confidences(all.size(), {0.0, 0});
    std::atomic<size_t> done{0};
    std::mutex failure_mutex;
    QString failure;
    for_each_index(all.size(), reading_threads(), [&](size_t i) {
        if (control.cancelled.load() ||
            (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms))
            return false;
        ReadLine line;
        QString why;
        if (is_apart(i)) {
            (*read)[i] = read_apart(rgb, *all[i], direction, narrowing, &line, &why);
            if (!why.isEmpty()) {
                const std::lock_guard lock(failure_mutex);
                failure = why;
                return false;
            }
            confidences[i] = {line.confidence, int(line.chars.size())};
            control.progress.store(int(++done * 100 / all.size()));
            return true;
        }
        // Read with the ground beside the box (a box of a mark or two has room on either side
        // already, and is read as the reader knows lone marks); laid out by the box.
        const QRect& rect = all[i]->rect;
        const QRect seen = is_short_box(rect) ? rect : with_ground_beside(rgb, rect, kGroundBeside);
        if (!read_line(*m_recognition, m_dictionary, rgb, seen, &line, &why, narrowing)) {
            const std::lock_guard lock(failure_mutex);
            failure = why;
            return false;
        }
        // The characters' places, from the line as the reader saw it to the picture.
        const double scale = double(seen.width()) / reading_width(seen.size(), narrowing);
        confidences[i] = {line.confidence, int(line.chars.size())};
        (*read)[i] =
            box_from_reading(rgb, BoxSeen{rect, seen, scale, i >= first_mark}, std::move(line));
        control.progress.store(int(++done * 100 / all.size()));
        return true;
    });
    if (!failure.isEmpty() || control.cancelled.load() ||
        (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms)) {
        *error = failure;
        return false;
    }
    double sum = 0;
    int chars = 0;
    for (const auto& [score, count] : confidences) {
        sum += score * count;
        chars += count;
    }
    page->confidence = chars > 0 ? sum / chars : 0.0;
    // Lines that ran apart (a stamp, a label on its side) stand each on its own after the
    // page's text, from the top: within the rows and columns of the level lines their place
    // is anyone's guess, and a label joined to a row's end would spoil the row.
    page->apart.clear();
    page->level_confidence.clear();
    std::vector<std::pair<QPoint, ReadBox>> apart;
    std::vector<ReadBox> level;
    for (size_t i = 0; i < read->size(); ++i) {
        if (is_apart(i))
            apart.emplace_back(all[i]->rect.center(), std::move((*read)[i]));
        else
        {
            level.push_back(std::move((*read)[i]));
            page->level_confidence.push_back(confidences[i].first);
        }
    }
    *read = std::move(level);
    std::stable_sort(apart.begin(), apart.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.y(), a.first.x()) < std::pair(b.first.y(), b.first.x());
    });
    for (auto& [middle, box] : apart)
        page->apart.push_back(std::move(box));
    return true;
}

TesseractLines& PpOcr::other_reader(bool japanese) {
    std::unique_ptr<TesseractLines>& other = japanese ? m_japanese : m_traditional;
    if (!other) {
        other = std::make_unique<TesseractLines>(
            japanese ? QStringLiteral("jpn") : QStringLiteral("chi_tra"), m_tessdata_dir);
    }
    return *other;
}

bool PpOcr::reads_as_japanese(const QImage& rgb, const PageReading& page, bool columns) {
    // The simplified reader knows few kana: on Japanese text it gives a few Chinese characters
    // and little certainty. Its doubtful lines, the widest first, are read as Japanese; kana
    // among what that gives tell a Japanese page.
    std::vector<size_t> doubtful;
    for (size_t i = 0; i < page.level.size(); ++i) {
        const QRect& box = page.level[i].rect;
        if (holds_cjk(page.level[i].text) && page.level_confidence[i] < kDoubtfulLine &&
            (columns || box.width() >= kProbedWidth * box.height()))
            doubtful.push_back(i);
    }
    if (doubtful.empty())
        return false;
    TesseractLines& japanese = other_reader(true);
    if (!japanese.available())
        return false;
    std::sort(doubtful.begin(), doubtful.end(), [&](size_t a, size_t b) {
        return page.level[a].rect.width() > page.level[b].rect.width();
    });
    doubtful.resize(std::min(doubtful.size(), kProbedLines));
    std::vector<QString> read(doubtful.size());
    for_each_index(doubtful.size(), reading_threads(), [&](size_t k) {
        const QRect& box = page.level[doubtful[k]].rect;
        read[k] = japanese.read(rgb, with_ground_beside(rgb, box, kGroundBeside)).value_or(QString());
        return true;
    });
    return writing_of(QStringList(read.begin(), read.end())) == LocalLanguage::Japanese;
}

bool PpOcr::read_other_writing(const QImage& rgb, PageReading* page, OcrControl& control,
                               const QElapsedTimer& elapsed, bool columns, QString* reader) {
    LocalLanguage writing = m_language;
    if (writing == LocalLanguage::Auto) {
        QStringList lines;
        for (const ReadBox& box : page->level)
            lines << box.text;
        writing = writing_of(lines);
    }
    // Japanese kanji are written in many of the forms traditional Chinese uses (東, 館, 術):
    // a page that looks traditional, or simplified with doubtful lines, may be Japanese.
    if (m_language == LocalLanguage::Auto && writing != LocalLanguage::Japanese &&
        reads_as_japanese(rgb, *page, columns))
        writing = LocalLanguage::Japanese;
    if (writing != LocalLanguage::Traditional && writing != LocalLanguage::Japanese)
        return true;
    const bool japanese = writing == LocalLanguage::Japanese;
    TesseractLines* other = &other_reader(japanese);
    const QString name = japanese ? QStringLiteral("日文") : QStringLiteral("繁体中文");
    if (!other->available()) {
        *reader = QStringLiteral("缺少%1语言数据 %2.traineddata，按简体中文识别")
                      .arg(name, other->language());
        return true;
    }
    // Lines with Chinese characters or kana; Latin lines stay as the models read them, and so
    // do boxes the simplified reader gave nothing for (a title bar's buttons read as words).
    std::vector<size_t> wanted;
    for (size_t i = 0; i < page->level.size(); ++i) {
        const ReadBox& box = page->level[i];
        // On a page of columns every row is characters: one the models' reader dropped
        // (characters it does not know) is read too.
        if (holds_cjk(box.text) || (columns && box.text.isEmpty() && !box.rect.isEmpty()))
            wanted.push_back(i);
    }
    std::atomic<bool> unloadable{false};
    for_each_index(wanted.size(), reading_threads(), [&](size_t k) {
        if (control.cancelled.load() ||
            (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms))
            return false;
        ReadBox& box = page->level[wanted[k]];
        const QRect seen = with_ground_beside(rgb, box.rect, kGroundBeside);
        std::optional<QString> text;
        if (japanese) {
            text = other->read(rgb, seen);
        } else if (const std::optional<OtherReading> raw = other->read_raw(rgb, seen)) {
            std::vector<ScoredChar> models;
            for (const PlacedChar& c : box.chars) {
                for (const QChar q : c.text)
                    models.push_back({q, c.score});
            }
            text = TesseractLines::tidied(merged_traditional(models, raw->text, raw->confidence));
        }
        if (!text) {
            unloadable = true;
            return false;
        }
        // Tesseract now and then gives little or nothing for a line the models read (letters
        // set wide apart): the models' reading stays.
        const auto cjk_count = [](const QString& t) {
            return std::count_if(t.begin(), t.end(), [](QChar c) { return holds_cjk(QString(c)); });
        };
        if (cjk_count(*text) < kOtherReaderShare * cjk_count(box.text))
            return true;
        // Its places are Tesseract's, not the models' reader's: laid out by the box.
        box.text = *text;
        box.chars.clear();
        box.blanks.clear();
        return true;
    });
    if (control.cancelled.load() ||
        (control.deadline_ms > 0 && elapsed.elapsed() > control.deadline_ms))
        return false;
    *reader = unloadable.load()
                  ? QStringLiteral("%1语言数据 %2.traineddata 无法载入，按简体中文识别")
                        .arg(name, other->language())
                  : QStringLiteral("%1由 Tesseract（%2）识别").arg(name, other->language());
    return true;
}

LocalOcrResult PpOcr::recognise(const QImage& picture, OcrControl& control) {
    // What the recognition grew to goes back to the system when it ends, however it ends.
    const auto released = qScopeGuard([this] {
        const long long resident = platform::resident_bytes();
        if (resident < 0 || m_loaded_resident < 0 ||
            resident - m_loaded_resident > kKeptArenaBytes) {
            give_back_memory();
            platform::release_free_memory();
        }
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
    if (columns) {
        std::vector<QImage> rows;
        for (const TextBox& column : columns_in_reading_order(joined_columns(std::move(boxes))))
            rows.push_back(column_as_row(rgb, column.rect));
        rgb = page_of_rows(rows);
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
    if (!read_other_writing(rgb, &read, control, elapsed, columns, &result.reader))
        return result;
    QString text = arrange_text(read.level);
    for (const ReadBox& box : read.apart) {
        if (!box.text.trimmed().isEmpty())
            text += box.text.trimmed() + QLatin1Char('\n');
    }
    if (columns)
        text = with_long_vowel_marks(text);
    result.text = text.isEmpty() ? kOcrUnrecognisable : text;
    return result;
}

}  // namespace kestrune

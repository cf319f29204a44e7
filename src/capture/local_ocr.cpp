#include "capture/local_ocr.h"

#include "capture/ocr_client.h"
#include "platform/ocr_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace kestrune {

namespace {

// Lines are enlarged to about this height, where the engine follows the strokes of small
// anti-aliased screen text (measured with bench_local_ocr); more only costs time.
constexpr int kLineTarget = 40;
// Lines this high are read as they are: enlarging them only resampled the strokes, and cost
// a character here and there.
constexpr int kReadableLine = 20;
// Beyond this the engine gained nothing on 12 px text and lost on some lines.
constexpr int kMaxScale = 3;
constexpr int kMaxScaledSide = 4000;
// Lines higher than this (a photo, a picture of a slide) are reduced towards kLineTarget:
// read at full size they cost many times the time for nothing. A picture whose every row
// holds ink gives one "line" as high as the picture, hence a floor on the reduction.
constexpr int kLargeLine = 60;
constexpr double kMinScale = 0.25;
constexpr int kMargin = 12;
// Grey levels by which ink must differ from the ground to count as text.
constexpr int kInkContrast = 40;
// Above 1 darkens the mid-tones: 1.5 to 1.7 measured best, 2 and more merged strokes.
constexpr double kStrokeGamma = 1.6;
// Lines read with less confidence than this are doubtful (0 to 100; lines read right came
// out at 75 and above, Latin letters read from a Chinese line below 40).
constexpr float kDoubtfulLine = 50;

bool has_latin_letter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

QString data_file(const QString& dir, const QString& language) {
    return QDir(dir).filePath(language + QStringLiteral(".traineddata"));
}

// The median height of the runs of rows in which at least `min_ink` and at most `max_ink`
// pixels are ink (dark on light), or 0 when no row is.
int median_run(const QImage& grey, int min_ink, int max_ink) {
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        const auto ink = std::count_if(row, row + grey.width(), [](uchar v) { return v < 128; });
        if (ink >= min_ink && ink <= max_ink) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) {
        runs.push_back(run);
    }
    if (runs.empty()) {
        return 0;
    }
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

// How much to resize so that a line of text is about `target` pixels high, unless it is
// readable as it is: the height of a line is the median height of the runs of rows that
// hold ink.
double scale_for(const QImage& grey, int target) {
    const int line = std::max(1, median_run(grey, 1, grey.width()));
    if (line >= kReadableLine) {
        // A frame, a box or a coloured patch puts ink in every row, and would pass for one
        // very high line: only rows of which a good part, but less than half, is ink tell
        // that the text itself is large.
        const int dense =
            median_run(grey, std::max(3, grey.width() / 50), std::max(3, grey.width() / 2));
        if (dense > kLargeLine) {
            return std::max(kMinScale, double(target) / dense);
        }
        return 1;
    }
    return std::min((target + line / 2) / line, kMaxScale);
}

// Tesseract opens its data with the C library, which on Windows takes file names in the ANSI
// code page: a folder named outside it (a Chinese user name on an English system) could not
// be opened. Qt opens any name; Tesseract is given the folder's name in UTF-8.
bool read_data_file(const char* filename, std::vector<char>* data) {
    QFile file(QString::fromUtf8(filename));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    data->assign(bytes.begin(), bytes.end());
    return true;
}

// An engine for `languages` (Tesseract names joined with "+"), or none when their data
// cannot be loaded.
std::unique_ptr<tesseract::TessBaseAPI> start_engine(const QString& dir, const QString& languages,
                                                     tesseract::PageSegMode mode) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = dir.toUtf8();
    const QByteArray names = languages.toUtf8();
    if (api->Init(path.constData(), 0, names.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                  nullptr, nullptr, false, &read_data_file) != 0) {
        return nullptr;
    }
    api->SetPageSegMode(mode);
    return api;
}

}  // namespace

QString default_tessdata_dir() {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/tessdata");
    }
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        candidates << prefix << prefix + QStringLiteral("/tessdata");
    }
    candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
               << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
               << QStringLiteral("/usr/share/tessdata");
    for (const QString& dir : candidates) {
        if (QFileInfo::exists(data_file(dir, QStringLiteral("eng"))) ||
            QFileInfo::exists(data_file(dir, QStringLiteral("chi_sim")))) {
            return dir;
        }
    }
    return candidates.value(candidates.size() - 3);
}

QImage prepare_for_ocr(const QImage& picture) {
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() == 0 || grey.height() == 0) {
        return grey;
    }
    const int w = grey.width();
    const int h = grey.height();
    // The ground is what most of the picture's edge shows.
    std::array<int, 256> edge{};
    for (int x = 0; x < w; ++x) {
        ++edge[grey.constScanLine(0)[x]];
        ++edge[grey.constScanLine(h - 1)[x]];
    }
    for (int y = 0; y < h; ++y) {
        ++edge[grey.constScanLine(y)[0]];
        ++edge[grey.constScanLine(y)[w - 1]];
    }
    int ground = static_cast<int>(std::max_element(edge.begin(), edge.end()) - edge.begin());
    std::array<int, 256> all{};
    for (int y = 0; y < h; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            ++all[row[x]];
        }
    }
    // Text is whatever stands out from the ground; when more of it is lighter than the
    // ground, the picture is inverted so that the engine sees dark text on light.
    const int darker =
        std::accumulate(all.begin(), all.begin() + std::max(0, ground - kInkContrast), 0);
    const int lighter =
        std::accumulate(all.begin() + std::min(256, ground + kInkContrast + 1), all.end(), 0);
    if (lighter > darker || (lighter == darker && ground < 128)) {
        grey.invertPixels();
        ground = 255 - ground;
        std::reverse(all.begin(), all.end());
    }
    // Screen text is thin and anti-aliased, often grey: the darkest ink becomes black, the
    // ground white, and the mid-tones of the strokes' edges darker, so strokes come out as
    // solid as print. Measured on the benchmark's pictures, this halved the errors on small
    // text and made grey text readable at all.
    const int ink = static_cast<int>(
        std::find_if(all.begin(), all.end(), [](int n) { return n > 0; }) - all.begin());
    if (ground - ink >= kInkContrast) {
        std::array<uchar, 256> level{};
        for (int v = 0; v < 256; ++v) {
            const double t = std::clamp(double(v - ink) / double(ground - ink), 0.0, 1.0);
            level[v] = static_cast<uchar>(std::lround(255.0 * std::pow(t, kStrokeGamma)));
        }
        for (int y = 0; y < h; ++y) {
            uchar* row = grey.scanLine(y);
            std::transform(row, row + w, row, [&level](uchar v) { return level[v]; });
        }
        ground = 255;
    }
    double scale = scale_for(grey, kLineTarget);
    if (scale > 1) {
        scale = std::max(1, std::min(int(scale), kMaxScaledSide / std::max(w, h)));
    }
    if (scale != 1) {
        grey = grey.scaled(std::max(1, int(std::lround(w * scale))),
                           std::max(1, int(std::lround(h * scale))), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }
    // Text that touches the edge is read badly: a margin of the ground's colour.
    QImage framed(grey.width() + 2 * kMargin, grey.height() + 2 * kMargin,
                  QImage::Format_Grayscale8);
    framed.fill(ground);
    for (int y = 0; y < grey.height(); ++y) {
        std::copy_n(grey.constScanLine(y), grey.width(), framed.scanLine(y + kMargin) + kMargin);
    }
    return framed;
}

QString tidy_recognised_line(const QString& line) {
    // A space with a Chinese character or full-width punctuation on either side.
    static const QRegularExpression cjk_space(QStringLiteral(
        R"((?<=[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}])\s+|\s+(?=[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]))"));
    QString out = line;
    out.remove(cjk_space);
    return out.trimmed();
}

LocalOcr::LocalOcr(QString languages, QString tessdata_dir)
    : m_languages(std::move(languages)), m_tessdata_dir(std::move(tessdata_dir)) {}

LocalOcr::~LocalOcr() {
    if (m_api) {
        m_api->End();
    }
    if (m_first_language) {
        m_first_language->End();
    }
}

bool LocalOcr::load(QString* error) {
    if (m_api) {
        return true;
    }
    const QString dir = m_tessdata_dir.isEmpty() ? default_tessdata_dir() : m_tessdata_dir;
    const QStringList languages = m_languages.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    QStringList missing;
    for (const QString& language : languages) {
        if (!QFileInfo(data_file(dir, language)).isReadable()) {
            missing << language + QStringLiteral(".traineddata");
        }
    }
    if (languages.isEmpty()) {
        *error =
            QStringLiteral("本机文字识别没有设置语言（deploy.ini 中的 local_ocr_languages）。");
        return false;
    }
    if (!missing.isEmpty()) {
        QStringList missing_languages;
        for (const QString& file : missing) {
            missing_languages << file.section(QLatin1Char('.'), 0, 0);
        }
        *error = QStringLiteral(
                     "本机文字识别缺少语言数据 %1（在 %2 中未找到或无法读取）。%3"
                     "或在 deploy.ini 中用 tessdata_dir 指定语言数据所在的文件夹。")
                     .arg(missing.join(QStringLiteral("、")), QDir::toNativeSeparators(dir),
                          platform::language_data_remedy(missing_languages));
        return false;
    }
    // Leptonica writes to standard error what it cannot do with a picture (a build without
    // PNG or TIFF support says so on every recognition); none of it is for the user.
    setMsgSeverity(L_SEVERITY_NONE);
    // A dragged region is one block of text; the page layout analysis that the command line
    // runs took single lines for Latin script and misread them.
    m_api = start_engine(dir, m_languages, tesseract::PSM_SINGLE_BLOCK);
    if (!m_api) {
        QString remedy = platform::language_data_remedy(languages);
        remedy.chop(1);  // its closing comma: nothing follows here
        *error = QStringLiteral("本机文字识别引擎无法载入语言数据 %1（%2），文件可能已损坏。%3。")
                     .arg(m_languages, QDir::toNativeSeparators(dir), remedy);
        return false;
    }
#ifdef _OPENMP
    // Debian's Tesseract shares each line's work among OpenMP threads that wait for one
    // another by spinning: on two cores a region took four to five times as long as on one
    // thread (bench_local_ocr). Its parallel regions ask for their thread count themselves,
    // so only allowing no active parallel region keeps the work on one thread. The engine
    // is loaded and used on the same long-lived thread.
    omp_set_max_active_levels(0);
#endif
    m_data_dir = dir;
    return true;
}

namespace {

struct MonitorContext {
    tesseract::ETEXT_DESC* monitor;
    OcrControl* control;
};

// Called by the engine before each word: passes its progress on and asks whether to stop.
bool on_word(void* context, int /*words*/) {
    const auto* c = static_cast<MonitorContext*>(context);
    c->control->progress.store(c->monitor->progress, std::memory_order_relaxed);
    return c->control->cancelled.load(std::memory_order_relaxed);
}

}  // namespace

LocalOcrResult LocalOcr::recognise(const QImage& picture) {
    OcrControl control;
    return recognise(picture, control);
}

LocalOcrResult LocalOcr::recognise(const QImage& picture, OcrControl& control) {
    LocalOcrResult result;
    if (!load(&result.error)) {
        return result;
    }
    const QImage prepared = prepare_for_ocr(picture);
    if (prepared.isNull()) {
        result.text = kOcrUnrecognisable;
        return result;
    }
    m_api->SetImage(prepared.constBits(), prepared.width(), prepared.height(), 1,
                    static_cast<int>(prepared.bytesPerLine()));
    // Screen pixels enlarged; the engine only uses this to size its expectations.
    m_api->SetSourceResolution(300);
    tesseract::ETEXT_DESC monitor;
    MonitorContext context{&monitor, &control};
    monitor.cancel = &on_word;
    monitor.cancel_this = &context;
    monitor.set_deadline_msecs(control.deadline_ms);
    const auto stop = [&]() {
        if (control.cancelled.load()) {
            return OcrStop::Cancelled;
        }
        return monitor.deadline_exceeded() ? OcrStop::TimedOut : OcrStop::None;
    };
    const bool recognised = m_api->Recognize(&monitor) == 0;
    if (!recognised || control.cancelled.load()) {
        m_api->Clear();
        result.stopped = stop();
        if (result.stopped == OcrStop::None) {
            result.error = QStringLiteral("本机文字识别引擎未能完成识别。");
        }
        return result;
    }
    QString text;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        do {
            const std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!line) {
                continue;
            }
            QString read = QString::fromUtf8(line.get());
            float confidence = it->Confidence(tesseract::RIL_TEXTLINE);
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            // Past the deadline the lines are taken as read: reading them again would only
            // make the wait longer.
            if (stop() == OcrStop::None && confidence < kDoubtfulLine && has_latin_letter(read) &&
                m_languages.contains(QLatin1Char('+')) &&
                it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                float again = 0;
                const QString reread = reread_in_first_language(
                    prepared, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), &again);
                if (again > confidence) {
                    read = reread;
                }
            }
            const QString tidy = tidy_recognised_line(read);
            if (!tidy.isEmpty()) {
                text += tidy + QLatin1Char('\n');
            }
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    m_api->Clear();
    if (control.cancelled.load()) {
        result.stopped = OcrStop::Cancelled;
        return result;
    }
    result.text = text.isEmpty() ? kOcrUnrecognisable : text;
    return result;
}

// Given Chinese and English, the engine now and then takes a whole Chinese line for English
// and returns Latin letters with a very low confidence; the first language alone reads it.
QString LocalOcr::reread_in_first_language(const QImage& prepared, const QRect& line,
                                           float* confidence) {
    *confidence = 0;
    if (!m_first_language) {
        m_first_language = start_engine(m_data_dir, m_languages.section(QLatin1Char('+'), 0, 0),
                                        tesseract::PSM_SINGLE_LINE);
        if (!m_first_language) {
            return {};
        }
    }
    const QImage crop =
        prepared.copy(line.adjusted(-kMargin, -kMargin, kMargin, kMargin) & prepared.rect());
    m_first_language->SetImage(crop.constBits(), crop.width(), crop.height(), 1,
                               static_cast<int>(crop.bytesPerLine()));
    m_first_language->SetSourceResolution(300);
    const std::unique_ptr<char[]> text(m_first_language->GetUTF8Text());
    *confidence = static_cast<float>(m_first_language->MeanTextConf());
    m_first_language->Clear();
    return text ? QString::fromUtf8(text.get()).simplified() : QString();
}

}  // namespace kestrune

#include "ocr/tesseract_engine.h"

#include "ocr/tesseract_prepare.h"
#include "platform/ocr_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <memory>
#include <vector>

namespace kestrune {

namespace {

// Lines read with less confidence than this are doubtful (0 to 100; lines read right came
// out at 75 and above, Latin letters read from a Chinese line below 40).
constexpr float kDoubtfulLine = 50;

bool has_latin_letter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

}  // namespace

QString tesseract_data_file(const QString& dir, const QString& language) {
    return QDir(dir).filePath(language + QStringLiteral(".traineddata"));
}

namespace {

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

}  // namespace

void one_thread_for_tesseract() {
#ifdef _OPENMP
    // Debian's Tesseract shares each line's work among OpenMP threads that wait for one
    // another by spinning: on two cores a region took four to five times as long as on one
    // thread (bench_local_ocr). Its parallel regions ask for their thread count themselves,
    // so only allowing no active parallel region keeps the work on one thread.
    // The setting is the calling thread's: each thread that reads sets it.
    omp_set_max_active_levels(0);
#endif
}

std::unique_ptr<tesseract::TessBaseAPI> start_tesseract(const QString& dir,
                                                        const QString& languages, int mode,
                                                        bool legacy) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = dir.toUtf8();
    const QByteArray names = languages.toUtf8();
    if (api->Init(path.constData(), 0, names.constData(),
                  legacy ? tesseract::OEM_TESSERACT_ONLY : tesseract::OEM_LSTM_ONLY, nullptr, 0,
                  nullptr, nullptr, false, &read_data_file) != 0) {
        return nullptr;
    }
    api->SetPageSegMode(static_cast<tesseract::PageSegMode>(mode));
    return api;
}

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
        if (QFileInfo::exists(tesseract_data_file(dir, QStringLiteral("eng"))) ||
            QFileInfo::exists(tesseract_data_file(dir, QStringLiteral("chi_sim")))) {
            return dir;
        }
    }
    return candidates.value(candidates.size() - 3);
}

TesseractEngine::TesseractEngine(QString languages, QString tessdata_dir)
    : m_languages(std::move(languages)), m_tessdata_dir(std::move(tessdata_dir)) {}

TesseractEngine::~TesseractEngine() {
    if (m_api) {
        m_api->End();
    }
    if (m_first_language) {
        m_first_language->End();
    }
}

bool TesseractEngine::load(QString* error) {
    if (m_api) {
        return true;
    }
    const QString dir = m_tessdata_dir.isEmpty() ? default_tessdata_dir() : m_tessdata_dir;
    const QStringList languages = m_languages.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    QStringList missing;
    for (const QString& language : languages) {
        if (!QFileInfo(tesseract_data_file(dir, language)).isReadable()) {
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
    one_thread_for_tesseract();
    m_api = start_tesseract(dir, m_languages, tesseract::PSM_SINGLE_BLOCK);
    if (!m_api) {
        QString remedy = platform::language_data_remedy(languages);
        remedy.chop(1);  // its closing comma: nothing follows here
        *error = QStringLiteral("本机文字识别引擎无法载入语言数据 %1（%2），文件可能已损坏。%3。")
                     .arg(m_languages, QDir::toNativeSeparators(dir), remedy);
        return false;
    }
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

LocalOcrResult TesseractEngine::recognise(const QImage& picture) {
    OcrControl control;
    return recognise(picture, control);
}

LocalOcrResult TesseractEngine::recognise(const QImage& picture, OcrControl& control) {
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
            return control.timed_out.load() ? OcrStop::TimedOut : OcrStop::Cancelled;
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
        result.stopped = stop();
        return result;
    }
    result.text = text.isEmpty() ? kOcrUnrecognisable : text;
    return result;
}

// Given Chinese and English, the engine now and then takes a whole Chinese line for English
// and returns Latin letters with a very low confidence; the first language alone reads it.
QString TesseractEngine::reread_in_first_language(const QImage& prepared, const QRect& line,
                                                  float* confidence) {
    *confidence = 0;
    if (!m_first_language) {
        m_first_language = start_tesseract(m_data_dir, m_languages.section(QLatin1Char('+'), 0, 0),
                                           tesseract::PSM_SINGLE_LINE);
        if (!m_first_language) {
            return {};
        }
    }
    const QImage crop = prepared.copy(
        line.adjusted(-kPreparedMargin, -kPreparedMargin, kPreparedMargin, kPreparedMargin) &
        prepared.rect());
    m_first_language->SetImage(crop.constBits(), crop.width(), crop.height(), 1,
                               static_cast<int>(crop.bytesPerLine()));
    m_first_language->SetSourceResolution(300);
    const std::unique_ptr<char[]> text(m_first_language->GetUTF8Text());
    *confidence = static_cast<float>(m_first_language->MeanTextConf());
    m_first_language->Clear();
    return text ? QString::fromUtf8(text.get()).simplified() : QString();
}

}  // namespace kestrune

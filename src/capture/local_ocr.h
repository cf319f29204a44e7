#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace kestrune {

// Where the language data lie when no folder is configured: beside the program in tessdata/
// (the Windows package), then TESSDATA_PREFIX, then the folders of Debian's packages.
QString default_tessdata_dir();

// The picture as the engine reads screen text best: grey, dark text on a light ground (light
// text on dark is inverted), the contrast between ink and ground stretched to black on white
// with the strokes' anti-aliased edges darkened, enlarged so that small text has strokes the
// engine can follow (or reduced where the text is large, as in a photo, which only costs
// time at full size), and framed by a margin of the ground's colour.
QImage prepare_for_ocr(const QImage& picture);

// Tesseract separates Chinese characters by spaces; those go, the spaces between Latin words
// stay, and white space at either end of the line goes.
QString tidy_recognised_line(const QString& line);

// Shared by the thread that asks for a recognition and the one that runs it.
struct OcrControl {
    std::atomic<bool> cancelled{false};
    std::atomic<int> progress{0};  // per cent of the words read so far
    int deadline_ms = 0;           // from the start of the recognition; 0: none
};

enum class OcrStop { None, Cancelled, TimedOut };

struct LocalOcrResult {
    // The recognised lines in reading order, each followed by a line feed, or
    // "无法识别图片。" when the picture holds no text; nothing when the engine cannot run
    // or was stopped.
    std::optional<QString> text;
    QString error;  // why there is no text, for the user (Chinese)
    OcrStop stopped = OcrStop::None;
};

// An engine that reads text on the machine. It is made, used and destroyed on one thread.
class TextEngine {
  public:
    virtual ~TextEngine() = default;
    virtual LocalOcrResult recognise(const QImage& picture, OcrControl& control) = 0;
};

// The Tesseract engine, loaded on the first recognition and kept for the next ones. Not
// safe for two recognitions at once.
class LocalOcr final : public TextEngine {
  public:
    // `languages`: Tesseract names joined with "+"; `tessdata_dir`: empty for the default.
    LocalOcr(QString languages, QString tessdata_dir);
    ~LocalOcr() override;
    LocalOcr(const LocalOcr&) = delete;
    LocalOcr& operator=(const LocalOcr&) = delete;

    LocalOcrResult recognise(const QImage& picture, OcrControl& control) override;
    LocalOcrResult recognise(const QImage& picture);

    // Loads the engine unless it is loaded; false with the reason when it cannot be.
    bool load(QString* error);

  private:
    QString reread_in_first_language(const QImage& prepared, const QRect& line, float* confidence);

    QString m_languages;
    QString m_tessdata_dir;  // as configured; m_data_dir is the one in use
    QString m_data_dir;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    // The first language alone, loaded when a line first needs it.
    std::unique_ptr<tesseract::TessBaseAPI> m_first_language;
};

}  // namespace kestrune

#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <optional>

namespace kestrune {

// What every engine, the OCR service's included, gives for a picture that holds no text.
inline const QString kOcrUnrecognisable = QStringLiteral("无法识别图片。");

// Shared by the thread that asks for a recognition and the one that runs it.
struct OcrControl {
    std::atomic<bool> cancelled{false};
    // Per cent of the work done so far: the line boxes read (the models), or the share of
    // its words that Tesseract reports.
    std::atomic<int> progress{0};
    int deadline_ms = 0;  // from the start of the recognition; 0: none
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

}  // namespace kestrune

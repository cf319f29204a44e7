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
    // Set with `cancelled` by the side that waits when the deadline passed.
    std::atomic<bool> timed_out{false};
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
    // Something the user should know once, with the text (Chinese): the engine fell back to
    // a weaker one, and what would bring the better one.
    QString notice;
    // Which reader read, where it is not the engine's usual one (Chinese): traditional Chinese
    // or Japanese lines read with their own data, or read as simplified for want of it.
    QString reader;
};

// An engine that reads text on the machine. It is made, used and destroyed on one thread.
class TextEngine {
  public:
    virtual ~TextEngine() = default;
    virtual LocalOcrResult recognise(const QImage& picture, OcrControl& control) = 0;
    // Called from another thread once `control` says stop: ends the work in progress sooner
    // than the engine's own checks of `control` would. Safe at any time, also between
    // recognitions.
    virtual void interrupt() {}
    // Loads what the first recognition would, so that it need not wait for it.
    virtual void warm_up() {}
};

}  // namespace kestrune

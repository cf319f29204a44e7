#pragma once

#include <QImage>
#include <QList>

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

namespace kestrune {

// Message boxes. Tests answer them through a recorder, so no test blocks on a modal box.
class MessagePort {
  public:
    virtual ~MessagePort() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning box with OK and Cancel; true for OK.
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
};

// Opens an address in the user's default web browser.
class BrowserPort {
  public:
    virtual ~BrowserPort() = default;
    virtual bool open_url(const QUrl& url) = 0;
};

// The clipboard: text, and the current screenshot as a picture.
class ClipboardPort {
  public:
    virtual ~ClipboardPort() = default;
    // False, with `error` set, when the clipboard did not take the text.
    virtual bool set_text(const QString& text, QString* error) = 0;
    // False, with `error` set, when the clipboard did not take the picture.
    virtual bool set_picture(const QImage& picture, QString* error) = 0;
    // The picture on the clipboard (a screenshot the system's own tool took); null when it
    // holds none.
    virtual QImage picture() const = 0;
};

// The screen: its size and resolution, its monitors, and a grab of one of them.
class ScreenPort {
  public:
    virtual ~ScreenPort() = default;
    // Size of the primary screen in pixels.
    virtual QSize size() const = 0;
    // Horizontal logical resolution of the screen in DPI.
    virtual double dpi() const = 0;
    // The monitors' rectangles on the desktop, in screen pixels; the primary one first.
    virtual QList<QRect> monitors() const = 0;
    // The monitor under the pointer; none where the desktop does not tell (Wayland tells a
    // program only where the pointer is over its own windows).
    virtual std::optional<QRect> monitor_under_pointer() const = 0;
    // The monitor `window` stands on (most of it).
    virtual QRect monitor_of(const QWidget* window) const = 0;
    // The whole of `monitor` (one of monitors()), one pixel per screen pixel, once `gone`
    // (the main window, being minimised) has left the screen. A null image, with `error`
    // set, on failure.
    virtual QImage grab(QWidget* gone, const QRect& monitor, QString* error) = 0;
};

// One file-type filter of an open or save dialog: its label and its patterns, several
// separated by ";" ("Image files", "*.jpg;*.png;*.gif").
struct FileFilter {
    QString label;
    QString patterns;
};

// The system's open and save dialogs. An empty path (no paths) means the user cancelled.
class FileDialogPort {
  public:
    virtual ~FileDialogPort() = default;
    // One file or several, as the user picked them.
    virtual QStringList open_files(QWidget* parent, const QList<FileFilter>& filters) = 0;
    // `default_extension` (".png") is added to a name typed without one.
    virtual QString save_file(QWidget* parent, const QList<FileFilter>& filters,
                              const QString& default_extension) = 0;
};

}  // namespace kestrune

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestrune::platform {

// `owner` is the native handle (QWidget::winId) of the window that puts the content there,
// the main window: on Windows the clipboard takes data only from an owner window.

// Replaces the clipboard's content with a picture, given both as a packed DIB and as the
// image it was made from. False, with `error` set, when the clipboard did not take it; the
// clipboard is never left open.
bool put_clipboard_picture(const QByteArray& packed_dib, const QImage& picture, quintptr owner,
                           QString* error);

// Replaces the clipboard's content with a text; false, with `error` set, when the clipboard
// did not take it.
bool put_clipboard_text(const QString& text, quintptr owner, QString* error);

}  // namespace kestrune::platform

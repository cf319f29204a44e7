#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestrune::platform {

// Replaces the clipboard's content with a picture, given both as a packed DIB and as the
// image it was made from. False, with `error` set, when the clipboard did not take it; the
// clipboard is never left open.
bool put_clipboard_picture(const QByteArray& packed_dib, const QImage& picture, QString* error);

// Replaces the clipboard's content with a text.
void put_clipboard_text(const QString& text);

}  // namespace kestrune::platform

#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune::platform {

// Text in the system's default code page (on Windows the ANSI code page). Both refuse rather
// than substitute: false when a character cannot be held, or when the bytes do not decode.
bool encode_system_text(const QString& text, QByteArray* bytes);
bool decode_system_text(const QByteArray& bytes, QString* text);

// The text with the system's line breaks for files that other programs of the system read:
// CR LF on Windows, LF elsewhere.
QString native_line_breaks(QString text);

// The number of that code page (936, 1252, 65001 for UTF-8, ...).
unsigned system_code_page();

}  // namespace kestrune::platform

#pragma once

#include "platform/whole_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrune {

// The extension of a path as the import judges it: the file name from its last "." on,
// the dot included; empty when the name has no dot.
QString extension_of(const QString& path);

// The path with `extension` (".png", ".txt") appended when its file name has none.
QString with_default_extension(const QString& path, const QString& extension);

struct TextFileRead {
    std::optional<QString> text;  // empty when the file could not be used
    QString error;                // why, for the user
};

// A text file's text, every CR LF, lone CR and lone LF becoming one line feed. A file that
// starts with the UTF-8 byte-order mark is UTF-8, the mark no part of the text, and one that
// starts with a UTF-16 mark (little- or big-endian) is UTF-16; a file without a mark whose
// bytes are valid UTF-8 and not all ASCII is UTF-8 too (Notepad's way of saving since Windows
// 10 1903); any other is in the system's default code page. A file that does
// not decode is refused rather than shown garbled, and so is what is not a regular file (a
// FIFO, a device) or is larger than 64 MB.
TextFileRead read_text_file(const QString& path);

// A pane's text for a text file: white space trimmed at both ends, line breaks as CR LF. In
// the system's default code page with no byte-order mark, as other programs of the system
// read such files, when that holds all of it and read_text_file() reads it back unchanged;
// else in UTF-8 after its byte-order mark, which tells them the encoding. Nothing, with the
// characters that not even UTF-8 can hold (halves of surrogate pairs) listed in
// `unencodable`, when it cannot be written faithfully.
std::optional<QByteArray> encode_text_file(const QString& text, QString* unencodable);

// "PNG" for ".png", "JPEG" for ".jpg" and ".jpeg" (in any letter case), else empty.
QByteArray picture_format_for(const QString& path);

}  // namespace kestrune

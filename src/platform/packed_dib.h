#pragma once

#include <QByteArray>
#include <QImage>

namespace kestrune {

// The clipboard picture form: BITMAPINFOHEADER (40 bytes) and the pixel array, 24 bits per
// pixel, rows bottom-up in blue-green-red order, each padded with zeros to 4 bytes. No file
// header, no colour table.
QByteArray packed_dib(const QImage& picture);

// A BMP file: the 14-byte file header in front of a packed DIB.
QByteArray bmp_file(const QByteArray& dib);

}  // namespace kestrune

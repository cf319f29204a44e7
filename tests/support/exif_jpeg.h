#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace kestrune::test {

// A JPEG of `picture` with an EXIF block holding only the Orientation tag, as a phone writes
// it after the start of the file.
inline QByteArray jpeg_with_orientation(const QImage& picture, int orientation) {
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 100);
    }
    // TIFF header (big-endian), one IFD entry: tag 0x0112, type SHORT, count 1, the value.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01", 18);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');  // the value's padding
    tiff += QByteArray(4, '\0');  // no next IFD
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    const int length = int(exif.size()) + 2;
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += exif;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

}  // namespace kestrune::test

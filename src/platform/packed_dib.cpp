/*
 * Turns a picture into 24-bit bitmap bytes in two steps: packed_dib writes header and pixels, and
 * bmp_file puts a file header before them. Both write header fields through put, which moves the
 * pointer on, so the order of the calls is the layout.
 */
#include "platform/packed_dib.h"

#include <QtEndian>

#include <cstring>

namespace kestrune {

namespace {

// T is spelled out at each call because its size is the field's width in the header.
template <typename T>
void put(char*& p, T value) {
    qToLittleEndian(value, p);
    p += sizeof(T);
}

constexpr qint32 kPixelsPerMeter = 3780;  // 96 DPI

}  // namespace

QByteArray packed_dib(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const qint32 width = rgb.width();
    const qint32 height = rgb.height();
    // Rounds a row up to 4 bytes: width 5 needs 15, and (15 + 3) / 4 * 4 gives 16.
    const qsizetype stride = (3 * qsizetype(width) + 3) / 4 * 4;
    const qsizetype pixel_bytes = stride * height;

    // The zero fill supplies the row padding, which the loop below doesn't write.
    QByteArray dib(40 + pixel_bytes, '\0');
    char* p = dib.data();
    put<quint32>(p, 40);
    put<qint32>(p, width);
    // A positive height declares the rows bottom-up, which is why the loop reads from the last
    // scan line.
    put<qint32>(p, height);
    put<quint16>(p, 1);
    put<quint16>(p, 24);
    put<quint32>(p, 0);  // BI_RGB
    put<quint32>(p, static_cast<quint32>(pixel_bytes));
    put<qint32>(p, kPixelsPerMeter);
    put<qint32>(p, kPixelsPerMeter);
    put<quint32>(p, 0);
    put<quint32>(p, 0);

    for (qint32 row = 0; row < height; ++row) {
        const uchar* src = rgb.constScanLine(height - 1 - row);
        char* dst = dib.data() + 40 + row * stride;
        for (qint32 x = 0; x < width; ++x) {
            dst[3 * x + 0] = static_cast<char>(src[3 * x + 2]);
            dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
            dst[3 * x + 2] = static_cast<char>(src[3 * x + 0]);
        }
    }
    return dib;
}

QByteArray bmp_file(const QByteArray& dib) {
    QByteArray file(14, '\0');
    char* p = file.data();
    *p++ = 'B';
    *p++ = 'M';
    put<quint32>(p, static_cast<quint32>(14 + dib.size()));
    put<quint32>(p, 0);
    put<quint32>(p, 14 + 40);  // no colour table at 24 bits per pixel
    file.append(dib);
    return file;
}

}  // namespace kestrune

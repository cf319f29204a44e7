// The clipboard picture form over small pictures of any content and of several pixel formats.
//
// Input: width and height (each taken modulo 65, so 0 to 64), the pixel format, then pixel
// values; where the input runs out a fixed pattern fills the rest.

#include "fuzz_support.h"

#include "platform/packed_dib.h"

#include <QImage>
#include <QtEndian>

#include <iterator>

using kestrune_fuzz::Input;

namespace {

// Reads four bytes at any offset, aligned or not, whatever the host's byte order. Neither this
// helper nor the two below check bounds, so the caller must know the array is long enough.
quint32 u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qint32 i32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<qint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// One input byte modulo the length picks an entry, so reordering or adding entries changes the
// picture that a stored input stands for.
constexpr QImage::Format kFormats[] = {
    QImage::Format_RGB32,    QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
    QImage::Format_RGB888,   QImage::Format_BGR888, QImage::Format_RGBX8888,
    QImage::Format_RGBA8888, QImage::Format_RGB16,  QImage::Format_Grayscale8,
    QImage::Format_Indexed8, QImage::Format_Mono,
};

QImage make_picture(Input& in) {
    const int width = in.byte() % 65;
    const int height = in.byte() % 65;
    const QImage::Format format = kFormats[in.byte() % std::size(kFormats)];
    QImage picture(width, height, format);
    // A width or height of 0 gives a null image. It then reports 0 for both sides, so the checks
    // expect a bare 40-byte header.
    if (picture.isNull()) {
        return picture;
    }
    int filler = 0;
    // Once the input runs out, the pattern goes 11, 48, 85 and so on, wrapping at 256, so the same
    // input still builds the same picture.
    const auto next = [&] { return in.empty() ? (filler++ * 37 + 11) & 0xFF : in.byte(); };
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono) {
        // From 1 to 256 colours: never 0, so the modulo that picks a pixel's index below is
        // defined and stays inside the table.
        const int colours = format == QImage::Format_Mono ? 2 : 1 + next() % 256;
        picture.setColorCount(colours);
        for (int i = 0; i < colours; ++i) {
            // Red and green are drawn in statements of their own because C++ leaves the evaluation
            // order of call arguments open.
            const int r = next();
            const int g = next();
            picture.setColor(i, qRgb(r, g, next()));
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // For indexed formats setPixel takes a colour table index, not a colour.
                picture.setPixel(x, y, static_cast<uint>(next() % colours));
            }
        }
    } else if (format == QImage::Format_Grayscale8) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture.scanLine(y)[x] = static_cast<uchar>(next());
            }
        }
    } else {
        // Opaque: the form has no alpha, and what a translucent pixel should become is not
        // the encoder's to say.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int r = next();
                const int g = next();
                picture.setPixel(x, y, qRgb(r, g, next()));
            }
        }
    }
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const QImage picture = make_picture(in);
    const QByteArray dib = kestrune::packed_dib(picture);

    const qint32 width = picture.width();
    const qint32 height = picture.height();
    // Rows are padded to a multiple of four bytes: width 5 gives 15 colour bytes and a stride of
    // 16.
    const qsizetype stride = (3 * width + 3) / 4 * 4;
    // Comes first, since the reads below stay inside the array only if this size holds.
    FUZZ_CHECK(dib.size() == 40 + stride * height);
    FUZZ_CHECK(u32(dib, 0) == 40);  // BITMAPINFOHEADER
    FUZZ_CHECK(i32(dib, 4) == width);
    FUZZ_CHECK(i32(dib, 8) == height);  // positive: rows bottom-up
    FUZZ_CHECK(u16(dib, 12) == 1);      // planes
    FUZZ_CHECK(u16(dib, 14) == 24);     // bits per pixel
    FUZZ_CHECK(u32(dib, 16) == 0);      // BI_RGB
    FUZZ_CHECK(u32(dib, 20) == quint32(stride * height));
    FUZZ_CHECK(i32(dib, 24) > 0 && i32(dib, 28) > 0);    // resolution
    FUZZ_CHECK(u32(dib, 32) == 0 && u32(dib, 36) == 0);  // no colour table

    for (int row = 0; row < height; ++row) {
        const qsizetype start = 40 + row * stride;
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            // Compared with what the picture stores, not with the bytes drawn, because a format
            // such as RGB16 keeps fewer bits per channel.
            const QRgb pixel = picture.pixel(x, y);
            // The cast matters where char is signed: a byte of 200 would otherwise compare as -56.
            const auto at = [&](int k) { return static_cast<uchar>(dib[start + 3 * x + k]); };
            FUZZ_CHECK(at(0) == qBlue(pixel));
            FUZZ_CHECK(at(1) == qGreen(pixel));
            FUZZ_CHECK(at(2) == qRed(pixel));
        }
        for (qsizetype pad = 3 * width; pad < stride; ++pad) {
            FUZZ_CHECK(dib[start + pad] == '\0');
        }
    }

    // As a BMP file, the picture reads back through Qt's own BMP reader.
    const QByteArray file = kestrune::bmp_file(dib);
    FUZZ_CHECK(file.size() == 14 + dib.size());
    FUZZ_CHECK(file.startsWith("BM"));
    FUZZ_CHECK(u32(file, 2) == quint32(file.size()));
    FUZZ_CHECK(u32(file, 6) == 0);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    FUZZ_CHECK(u32(file, 10) == 54);
    FUZZ_CHECK(file.sliced(14) == dib);
    if (!picture.isNull()) {
        const QImage back = QImage::fromData(file, "BMP");
        // A failed read gives a null image, whose 0 by 0 size is caught here.
        FUZZ_CHECK(back.size() == picture.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Rebuilding both colours with qRgb sets alpha to 255 on each side, so only red,
                // green and blue are compared.
                FUZZ_CHECK(qRgb(qRed(back.pixel(x, y)), qGreen(back.pixel(x, y)),
                                qBlue(back.pixel(x, y))) == qRgb(qRed(picture.pixel(x, y)),
                                                                 qGreen(picture.pixel(x, y)),
                                                                 qBlue(picture.pixel(x, y))));
            }
        }
    }
    return 0;
}

/*
 * Checks byte for byte what packed_dib and bmp_file produce for small images. Each test builds its
 * own image, asks for the bytes and compares sizes, header fields and pixels at offsets worked out
 * by hand, using small readers that pick numbers out of the array. The last test also hands the
 * file to Qt's own BMP reader, so that the layout is judged by a decoder and not only by these
 * offsets. The tests share no state and can run in any order.
 */
#include "platform/packed_dib.h"

#include <QImage>
#include <QTest>
#include <QtEndian>

namespace {

// The stored fields are little-endian whatever the host is. Nothing here checks the range, so the
// tests compare the array's size first: a failed QCOMPARE leaves the test before a read could run
// past the end.
quint32 u32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qint32 i32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<qint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
// Plain char may be signed; the cast keeps a byte such as 200 from comparing as -56.
quint8 u8(const QByteArray& b, qsizetype at) {
    return static_cast<quint8>(b.at(at));
}

// Every pixel different, and every channel of a pixel different from the others.
QImage pattern(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage img(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // qRgb keeps only the low eight bits of a channel: red wraps from x = 13 (270 becomes
            // 14) and green from y = 11, so larger images would repeat values.
            img.setPixel(x, y, qRgb(10 + 20 * x, 5 + 25 * y, 200 - 7 * x - 3 * y));
        }
    }
    return img;
}

}  // namespace

class TestPackedDib : public QObject {
    Q_OBJECT

  private slots:
    void two_by_two_byte_exact() {
        QImage img(2, 2, QImage::Format_RGB32);
        img.setPixel(0, 0, qRgb(0x11, 0x12, 0x13));
        img.setPixel(1, 0, qRgb(0x21, 0x22, 0x23));
        img.setPixel(0, 1, qRgb(0x31, 0x32, 0x33));
        img.setPixel(1, 1, qRgb(0x41, 0x42, 0x43));
        const QByteArray dib = kestrune::packed_dib(img);
        // Two pixels take 6 bytes, padded to 8 a row.
        QCOMPARE(dib.size(), 40 + 2 * 8);
        // Bottom row first, blue-green-red, two zero bytes to reach four.
        const QByteArray pixels = QByteArray::fromHex(
            "333231434241"
            "0000"
            "131211232221"
            "0000");
        QCOMPARE(dib.mid(40).toHex(), pixels.toHex());
    }

    void header_and_rows_of_ten_by_ten() {
        const QImage img = pattern(10, 10);
        const QByteArray dib = kestrune::packed_dib(img);
        // A row is 30 bytes padded to 32, so 40 + 10 * 32 = 360.
        QCOMPARE(dib.size(), 360);
        QCOMPARE(u32(dib, 0), 40u);  // biSize
        QCOMPARE(i32(dib, 4), 10);   // biWidth
        QCOMPARE(i32(dib, 8), 10);   // biHeight, positive: bottom-up
        QCOMPARE(u16(dib, 12), 1);   // biPlanes
        QCOMPARE(u16(dib, 14), 24);  // biBitCount
        QCOMPARE(u32(dib, 16), 0u);  // biCompression BI_RGB
        QCOMPARE(u32(dib, 32), 0u);  // biClrUsed
        QCOMPARE(u32(dib, 36), 0u);  // biClrImportant
        for (int row = 0; row < 10; ++row) {
            const qsizetype start = 40 + row * 32;
            // Row 0 in the bytes is the image's row 9.
            const QRgb first = img.pixel(0, 9 - row);
            QCOMPARE(u8(dib, start + 0), quint8(qBlue(first)));
            QCOMPARE(u8(dib, start + 1), quint8(qGreen(first)));
            QCOMPARE(u8(dib, start + 2), quint8(qRed(first)));
            QCOMPARE(u8(dib, start + 30), 0);
            QCOMPARE(u8(dib, start + 31), 0);
        }
    }

    void row_stride_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stride");
        // The widths cover every remainder of 3 * width by four: width 4 fills its 12 bytes with
        // no padding, width 5 needs 15 and gets 16.
        QTest::newRow("1") << 1 << 4;
        QTest::newRow("2") << 2 << 8;
        QTest::newRow("3") << 3 << 12;
        QTest::newRow("4") << 4 << 12;
        QTest::newRow("5") << 5 << 16;
    }

    void row_stride() {
        QFETCH(int, width);
        QFETCH(int, stride);
        const int height = 3;
        const QImage img = pattern(width, height);
        const QByteArray dib = kestrune::packed_dib(img);
        QCOMPARE(dib.size(), 40 + stride * height);
        QCOMPARE(i32(dib, 4), width);
        QCOMPARE(i32(dib, 8), height);
        for (int row = 0; row < height; ++row) {
            const qsizetype start = 40 + row * stride;
            // The last pixel of the row, then only zeros up to the next row.
            const QRgb last = img.pixel(width - 1, height - 1 - row);
            // For width 5 the last pixel sits at bytes 12 to 14 of its row, leaving byte 15 as
            // padding.
            QCOMPARE(u8(dib, start + 3 * width - 3), quint8(qBlue(last)));
            QCOMPARE(u8(dib, start + 3 * width - 1), quint8(qRed(last)));
            for (qsizetype pad = start + 3 * width; pad < start + stride; ++pad) {
                QCOMPARE(u8(dib, pad), 0);
            }
        }
    }

    void source_format_does_not_matter_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("RGB888") << QImage::Format_RGB888;
        QTest::newRow("ARGB32") << QImage::Format_ARGB32;
        QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("BGR888") << QImage::Format_BGR888;
    }

    void source_format_does_not_matter() {
        QFETCH(QImage::Format, format);
        // The pattern is opaque, so premultiplying changes no colour and the bytes must match
        // exactly.
        const QImage rgb32 = pattern(7, 5);
        QCOMPARE(kestrune::packed_dib(rgb32.convertToFormat(format)).toHex(),
                 kestrune::packed_dib(rgb32).toHex());
    }

    void bmp_file_reads_back() {
        const QImage img = pattern(7, 5);
        const QByteArray dib = kestrune::packed_dib(img);
        const QByteArray bmp = kestrune::bmp_file(dib);
        QCOMPARE(bmp.size(), 14 + dib.size());
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        QCOMPARE(u32(bmp, 2), quint32(bmp.size()));
        QCOMPARE(u32(bmp, 6), 0u);  // reserved
        // The pixels start after the 14-byte file header and the 40-byte info header, with no
        // palette between.
        QCOMPARE(u32(bmp, 10), 54u);
        QCOMPARE(bmp.mid(14), dib);

        QImage read;
        QVERIFY(read.loadFromData(bmp, "BMP"));
        // QImage equality also compares formats, and the reader chooses its own.
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), img);
    }
};

QTEST_GUILESS_MAIN(TestPackedDib)
#include "test_packed_dib.moc"

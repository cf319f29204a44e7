/*
 * Checks a table of images held as Base64 text: the names in order, then for each entry the text,
 * the decoded bytes and the picture in them. The rows of entry_data() come from the table itself,
 * so only table_order() notices an entry that was added, lost or moved. entry() proves the text is
 * strict Base64 before it reads header fields at fixed offsets, and last has Qt decode the picture
 * and compares its size.
 */
#include "core/embedded_images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <string_view>

namespace {

// Plain char may be signed, in which case 0xFF would compare as -1; the cast gives 0 to 255.
quint8 u8(const QByteArray& b, qsizetype at) {
    return static_cast<quint8>(b.at(at));
}

struct JpegFrame {
    quint8 marker = 0;  // 0xC0 baseline, 0xC2 progressive, ...
    int height = 0;
    int width = 0;
    int components = 0;
};

// The first start-of-frame segment of a JPEG file, or a zero marker when there is none.
JpegFrame jpeg_frame(const QByteArray& b) {
    qsizetype at = 2;  // after SOI
    while (at + 4 <= b.size() && u8(b, at) == 0xFF) {
        const quint8 marker = u8(b, at + 1);
        // The length is big-endian and counts its own two bytes but not the two of the marker. A
        // segment at 2 with length 16 is therefore followed by one at 2 + 2 + 16 = 20.
        const int length = qFromBigEndian<quint16>(b.constData() + at + 2);
        // C4, C8 and CC lie inside the range but do not start a frame; C4, for one, holds Huffman
        // tables.
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Ten bytes are needed: marker 2, length 2, precision 1, height 2, width 2, component
        // count 1. Height is stored before width.
        if (sof && at + 10 <= b.size()) {
            return {marker, qFromBigEndian<quint16>(b.constData() + at + 5),
                    qFromBigEndian<quint16>(b.constData() + at + 7), u8(b, at + 9)};
        }
        if (marker == 0xDA) {
            break;  // image data starts; no frame header before it
        }
        at += 2 + length;
    }
    return {};
}

QImage decode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader opens the buffer itself. A picture it cannot read comes back null with size 0 x
    // 0, so the size comparisons in entry() fail.
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

}  // namespace

class TestEmbeddedImages : public QObject {
    Q_OBJECT

  private slots:
    void table_order() {
        const QStringList expected{
            "vadivoze_ico",  "png_import",      "png_ocr",      "png_screenshot",
            "png_finishing", "png_translation", "png_clear",    "png_export",
            "png_copy",      "png_paste",       "png_setting",  "png_praise",
            "png_help",      "png_updata",      "thinkpic_jpg", "png_left"};
        QStringList names;
        for (const auto& entry : kestrune::velk_ico32()) {
            // A string_view need not end in a zero byte, so its length is passed along.
            names << QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
        }
        QCOMPARE(names, expected);
    }

    void entry_data() {
        QTest::addColumn<QString>("name");
        for (const auto& entry : kestrune::velk_ico32()) {
            const QString name =
                QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
            QTest::newRow(qPrintable(name)) << name;
        }
    }

    void entry() {
        QFETCH(QString, name);
        const std::string key = name.toStdString();
        const std::string_view text = kestrune::velk_ico32_base64(key);
        const QByteArray b64(text.data(), qsizetype(text.size()));

        static const QRegularExpression standard(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
        QVERIFY2(standard.match(QString::fromLatin1(b64)).hasMatch(), "not one line of Base64");
        QCOMPARE(b64.size() % 4, 0);
        // Without this flag Qt skips characters that are not Base64 and reports no error.
        const auto strict =
            QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(strict.decodingStatus == QByteArray::Base64DecodingStatus::Ok);
        const QByteArray bytes = kestrune::velk_ico32_bytes(key);
        QCOMPARE(bytes, strict.decoded);
        // Encoding again exposes spare bits in the last character: QQ== and QR== can both decode
        // to the letter A, but A encodes only to QQ==.
        QCOMPARE(bytes.toBase64(), b64);  // canonical padding, nothing left over

        if (name.startsWith(QStringLiteral("png_"))) {
            // The signature takes 8 bytes and the chunk length 4, so the chunk name is at 12, the
            // width at 16 and the height at 20, both big-endian.
            QCOMPARE(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n"));
            QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
            QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 16), 32u);
            QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 20), 32u);
            QCOMPARE(u8(bytes, 24), 8);  // bit depth
            QCOMPARE(u8(bytes, 25), 6);  // colour type: RGBA
            QCOMPARE(decode(bytes, "png").size(), QSize(32, 32));
        } else if (name == QStringLiteral("vadivoze_ico")) {
            // Icon files are little-endian. The header takes 6 bytes, and the single directory
            // entry follows with its width and height in one byte each.
            QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 0), 0);  // reserved
            QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 2), 1);  // icon
            QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 4), 1);  // one entry
            QCOMPARE(u8(bytes, 6), 64);
            QCOMPARE(u8(bytes, 7), 64);
            QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 12), 32);  // bits per pixel
            QCOMPARE(decode(bytes, "ico").size(), QSize(64, 64));
        } else {
            // Any name that is neither a png_ entry nor the icon must be this one, so a new kind
            // of entry fails here until it gets its own branch.
            QCOMPARE(name, QStringLiteral("thinkpic_jpg"));
            QCOMPARE(bytes.left(2), QByteArray("\xFF\xD8"));
            const JpegFrame frame = jpeg_frame(bytes);
            QCOMPARE(frame.marker, 0xC0);  // baseline
            QCOMPARE(frame.width, 400);
            QCOMPARE(frame.height, 400);
            QCOMPARE(frame.components, 3);
            QCOMPARE(decode(bytes, "jpeg").size(), QSize(400, 400));
        }
    }

    void unknown_name() {
        QVERIFY(kestrune::velk_ico32_base64("png_unknown").empty());
        QVERIFY(kestrune::velk_ico32_base64("").empty());
        // Names are looked up with their case: png_left is in the table, PNG_LEFT is not.
        QVERIFY(kestrune::velk_ico32_base64("PNG_LEFT").empty());
        QVERIFY(kestrune::velk_ico32_bytes("png_unknown").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEmbeddedImages)
#include "test_embedded_images.moc"

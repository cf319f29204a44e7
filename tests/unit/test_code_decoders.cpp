/*
 * Runs the QR step and the barcode step on pictures made in memory and compares the text each
 * returns. Stored code pictures are laid out on a white canvas to imitate a screen region, while
 * noise, a blank canvas and a null picture must give no text. The data rows hold one expected text
 * for each step, and the test function decides from them whether the barcode step is checked too.
 * Two barcodes in one picture have a test of their own, because their order is left open.
 */
#include "core/code_decoders.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

using namespace kestrune;

namespace {

// A picture that cannot be loaded comes back null, with no failure here; it then adds nothing to
// the canvas and shows up as a missing text.
QImage fixture(const QString& name) {
    QImage image(QStringLiteral(KESTRUNE_FIXTURES "/codes/") + name);
    return image;
}

// Lays the named pictures out on a white capture, side by side or one under another,
// with a quiet zone around each, the way a screen region would show them.
QImage capture(const QStringList& names, Qt::Orientation direction = Qt::Horizontal) {
    constexpr int margin = 30;
    QList<QImage> parts;
    // Starts with the leading margin, and each picture adds its own length and the margin after
    // it. One picture of 100 x 100 gives 160 x 160, two side by side give 290 x 160, and no names
    // at all leave a white square of 30 x 30.
    QSize size(margin, margin);
    for (const QString& name : names) {
        parts.push_back(fixture(name));
        if (direction == Qt::Horizontal) {
            size.rwidth() += parts.back().width() + margin;
            size.rheight() = qMax(size.height(), parts.back().height() + 2 * margin);
        } else {
            size.rheight() += parts.back().height() + margin;
            size.rwidth() = qMax(size.width(), parts.back().width() + 2 * margin);
        }
    }
    QImage out(size, QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    QPoint at(margin, margin);
    for (const QImage& part : parts) {
        painter.drawImage(at, part);
        if (direction == Qt::Horizontal) {
            at.rx() += part.width() + margin;
        } else {
            at.ry() += part.height() + margin;
        }
    }
    return out;
}

QImage noise(QSize size) {
    QImage out(size, QImage::Format_RGB888);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = out.scanLine(y);
        // Three bytes a pixel in RGB888; going row by row through scanLine leaves any padding at a
        // row's end alone.
        for (int x = 0; x < 3 * size.width(); ++x) {
            line[x] = static_cast<uchar>(rng.bounded(256));
        }
    }
    return out;
}

}  // namespace

class CodeDecodersTest : public QObject {
    Q_OBJECT
  private slots:
    void decoders_data();
    void decoders();
    void two_barcodes_are_joined_without_separator();
};

void CodeDecodersTest::decoders_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<QString>("barcodes");  // what the barcode step alone returns

    const QString url = QStringLiteral("https://kestrune.example/ocr?v=1");
    QTest::newRow("QR, ASCII") << capture({"qr_ascii.png"}) << url << url;
    QTest::newRow("QR, Chinese UTF-8 without ECI")
        << capture({"qr_chinese.png"}) << QStringLiteral("你好") << QStringLiteral("你好");
    // In Latin-1 the é is the byte E9, which in UTF-8 would open a sequence of three bytes; the
    // space after it cannot continue one, so the bytes fail as UTF-8.
    QTest::newRow("QR, Latin-1 bytes that are not UTF-8: ZBar's own reading")
        << capture({"qr_latin1.png"}) << QStringLiteral("café crème")
        << QStringLiteral("café crème");
    QTest::newRow("Code128") << capture({"code128.png"}) << QString()
                             << QStringLiteral("KESTRUNE-128");
    // The last digit is part of the text: of the first twelve, the odd places add up to 17 and the
    // even ones to 22, 17 + 3 * 22 = 83, and 7 brings that to 90.
    QTest::newRow("EAN-13 with its check digit")
        << capture({"ean13.png"}) << QString() << QStringLiteral("5901234123457");
    QTest::newRow("QR beside a barcode: the QR step reads the QR code only")
        << capture({"qr_ascii.png", "code128.png"}) << url << QString();
    QTest::newRow("nothing: white") << capture({}) << QString() << QString();
    QTest::newRow("nothing: noise") << noise(QSize(320, 240)) << QString() << QString();
    QTest::newRow("null picture") << QImage() << QString() << QString();
}

void CodeDecodersTest::decoders() {
    QFETCH(QImage, picture);
    QFETCH(QString, qr);
    QFETCH(QString, barcodes);
    QCOMPARE(scan_qrcode(picture), qr);
    // A null barcode text beside a QR text means the barcode step is not checked for that row, as
    // with the QR code beside a barcode. Where both are empty the step still runs and must find
    // nothing.
    if (!barcodes.isNull() || qr.isEmpty()) {
        QCOMPARE(scan_barcode(picture), barcodes);
    }
}

void CodeDecodersTest::two_barcodes_are_joined_without_separator() {
    const QImage both = capture({"ab.png", "cd.png"}, Qt::Vertical);
    QCOMPARE(scan_qrcode(both), QString());
    const QString text = scan_barcode(both);
    // Either order passes, but the two texts must touch, with no blank or line break between them.
    QVERIFY2(text == QStringLiteral("ABCD") || text == QStringLiteral("CDAB"), qPrintable(text));
}

QTEST_GUILESS_MAIN(CodeDecodersTest)
#include "test_code_decoders.moc"

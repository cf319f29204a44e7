/*
 * Checks the arithmetic that centres a window on a screen and turns a screen's dpi and a font's
 * point size into pixels. Each test compares plain functions with results worked out in its rows;
 * scaling() also passes the computed scale on to the font size, so both steps are tested together.
 */
#include "core/geometry.h"

#include <QTest>

class TestGeometry : public QObject {
    Q_OBJECT

  private slots:
    void centred_position_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("top_left");

        const QSize narrow = kestrune::kNarrowSize;
        // The rows imply a narrow window of 500 x 405: (1366 - 500) / 2 = 433, and (768 - 405) / 2
        // = 181.5, cut to 181.
        QTest::newRow("1366x768") << QSize(1366, 768) << narrow << QPoint(433, 181);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << narrow << QPoint(710, 337);
        QTest::newRow("odd, truncated") << QSize(1367, 769) << narrow << QPoint(433, 182);
        // Halves are cut toward zero, so -1 / 2 gives 0; rounding down would give -1.
        QTest::newRow("1 px smaller than the window") << QSize(499, 404) << narrow << QPoint(0, 0);
        // A negative position is kept, not raised to 0: (400 - 500) / 2 = -50.
        QTest::newRow("smaller than the window") << QSize(400, 300) << narrow << QPoint(-50, -52);
        QTest::newRow("wide window") << QSize(1366, 768) << kestrune::kWideSize << QPoint(213, 181);
    }

    void centred_position() {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, top_left);
        QCOMPARE(kestrune::centred_position(screen, window), top_left);
    }

    void scaling_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("pixels_per_point");
        QTest::addColumn<int>("ten_point_pixels");

        QTest::newRow("96") << 96.0 << 96.0 / 72 << 13;
        // 120 and 144 dpi have scales of their own, not dpi / 72, which would give 1.67 and 2. The
        // row for 121 shows that the exception does not reach neighbouring values.
        QTest::newRow("120") << 120.0 << 1.35 << 14;  // 13.5 rounds up
        QTest::newRow("144") << 144.0 << 1.275 << 13;
        QTest::newRow("168") << 168.0 << 168.0 / 72 << 23;
        QTest::newRow("192") << 192.0 << 192.0 / 72 << 27;
        QTest::newRow("72") << 72.0 << 1.0 << 10;
        QTest::newRow("121") << 121.0 << 121.0 / 72 << 17;
    }

    void scaling() {
        QFETCH(double, dpi);
        QFETCH(double, pixels_per_point);
        QFETCH(int, ten_point_pixels);
        const double scale = kestrune::pixels_per_point(dpi);
        QCOMPARE(scale, pixels_per_point);
        QCOMPARE(kestrune::font_pixels(10, scale), ten_point_pixels);
    }

    void font_pixels_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("pixels");
        QTest::newRow("10 at 1.35") << 10.0 << 1.35 << 14;
        QTest::newRow("10 at 1.275") << 10.0 << 1.275 << 13;
        QTest::newRow("9 at 1.35") << 9.0 << 1.35 << 12;
        QTest::newRow("12 at 1.275") << 12.0 << 1.275 << 15;
        // 9 x 1.5 = 13.5, another half that goes up.
        QTest::newRow("9 at 1.5") << 9.0 << 1.5 << 14;
    }

    void font_pixels() {
        QFETCH(double, points);
        QFETCH(double, scale);
        QFETCH(int, pixels);
        QCOMPARE(kestrune::font_pixels(points, scale), pixels);
    }
};

QTEST_APPLESS_MAIN(TestGeometry)
#include "test_geometry.moc"

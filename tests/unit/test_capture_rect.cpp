/*
 * Checks how a press point, a release point and an origin become a captured rectangle, or nothing
 * when the area is too small. The data function pairs the points with the rectangle expected, and
 * the test function runs once for each row. Which corner the drag starts from must not matter, and
 * the origin shifts the result without changing its size.
 */
#include "core/capture_rect.h"

#include <QTest>

class TestCaptureRect : public QObject {
    Q_OBJECT

  private slots:
    void capture_rect_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QRect>("rect");  // a null rectangle: nothing captured

        const QPoint o(0, 0);
        // Sides are plain differences, 300 - 100 = 200 and 300 - 200 = 100; a QRect built from the
        // two corner points would count both ends and give 201 x 101.
        const QRect band(100, 200, 200, 100);
        QTest::newRow("up and left") << QPoint(300, 300) << QPoint(100, 200) << o << band;
        QTest::newRow("down and right") << QPoint(100, 200) << QPoint(300, 300) << o << band;
        QTest::newRow("up and right") << QPoint(100, 300) << QPoint(300, 200) << o << band;
        QTest::newRow("down and left") << QPoint(300, 200) << QPoint(100, 300) << o << band;
        QTest::newRow("same point") << QPoint(50, 50) << QPoint(50, 50) << o << QRect();
        // Ten is the least side accepted: 109 - 100 = 9 is refused although the height is 200.
        QTest::newRow("9 wide") << QPoint(100, 100) << QPoint(109, 300) << o << QRect();
        QTest::newRow("9 wide leftwards") << QPoint(109, 300) << QPoint(100, 100) << o << QRect();
        QTest::newRow("9 high") << QPoint(100, 100) << QPoint(400, 91) << o << QRect();
        QTest::newRow("exactly 10x10")
            << QPoint(20, 30) << QPoint(30, 40) << o << QRect(20, 30, 10, 10);
        QTest::newRow("exactly 10x10 backwards")
            << QPoint(30, 40) << QPoint(20, 30) << o << QRect(20, 30, 10, 10);
        QTest::newRow("from the screen corner")
            << QPoint(0, 0) << QPoint(1920, 1080) << o << QRect(0, 0, 1920, 1080);
        // The corner (100, 200) moves by (-1280, 40) to (-1180, 240), so a negative edge is a
        // valid result.
        QTest::newRow("origin offset") << QPoint(300, 300) << QPoint(100, 200) << QPoint(-1280, 40)
                                       << QRect(-1180, 240, 200, 100);
        QTest::newRow("origin offset, too small")
            << QPoint(5, 5) << QPoint(5, 500) << QPoint(100, 100) << QRect();
    }

    void capture_rect() {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(QPoint, origin);
        QFETCH(QRect, rect);
        const std::optional<QRect> got = kestrune::capture_rect(press, release, origin);
        QCOMPARE(got.has_value(), !rect.isNull());
        if (got) {
            QCOMPARE(*got, rect);
        }
    }
};

QTEST_APPLESS_MAIN(TestCaptureRect)
#include "test_capture_rect.moc"

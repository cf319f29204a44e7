// Columns of Chinese and Japanese characters made into rows for the line reader.

#include "ocr/vertical.h"

#include <QPainter>
#include <QtTest>

using namespace kestrune;

namespace {

// A column 24 wide of `count` characters 22 high at a pitch of 24, each drawn as two blocks
// with a blank between them (as 三 or 吾 stand), on white.
QImage column(int count) {
    QImage picture(24, 8 + 24 * count, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int i = 0; i < count; ++i) {
        const int top = 4 + 24 * i;
        painter.fillRect(1, top, 22, 9, Qt::black);
        painter.fillRect(1, top + 13, 22, 9, Qt::black);
    }
    return picture;
}

}  // namespace

class VerticalTest : public QObject {
    Q_OBJECT
  private slots:
    void column_made_a_row_data() {
        QTest::addColumn<int>("count");
        for (const int count : {1, 3, 7})
            QTest::addRow("%d characters", count) << count;
    }

    void column_made_a_row() {
        QFETCH(int, count);
        const QImage picture = column(count);
        const QImage row = column_as_row(picture, picture.rect());
        // One character a square, side by side: as many ink runs across as characters, none
        // parted at the blank inside a character.
        int runs = 0;
        bool in_ink = false;
        for (int x = 0; x < row.width(); ++x) {
            bool ink = false;
            for (int y = 0; y < row.height() && !ink; ++y)
                ink = qGray(row.pixel(x, y)) < 128;
            runs += ink && !in_ink ? 1 : 0;
            in_ink = ink;
        }
        QCOMPARE(runs, count);
        QVERIFY2(row.height() < 2 * 24, qPrintable(QString::number(row.height())));
    }

    void columns_in_order() {
        // Two bands: a header of one column at the top right, three columns below it.
        const auto box = [](int x, int y, int h) { return TextBox{QRect(x, y, 24, h), 1.0F}; };
        const std::vector<TextBox> ordered = columns_in_reading_order(
            {box(10, 200, 300), box(200, 0, 150), box(90, 200, 300), box(50, 200, 280)});
        QStringList lefts;
        for (const TextBox& b : ordered)
            lefts << QString::number(b.rect.left());
        QCOMPARE(lefts, QStringList({"200", "90", "50", "10"}));
        // Pieces of one column the finder parted are one column.
        const std::vector<TextBox> joined =
            joined_columns({box(50, 10, 100), box(52, 120, 60), box(10, 10, 170)});
        QCOMPARE(joined.size(), size_t(2));
    }

    void long_vowel_marks() {
        QCOMPARE(with_long_vowel_marks(QStringLiteral("メ|ル")), QStringLiteral("メール"));
        QCOMPARE(with_long_vowel_marks(QStringLiteral("スープ丨")), QStringLiteral("スープー"));
        QCOMPARE(with_long_vowel_marks(QStringLiteral("A|B 三|四")), QStringLiteral("A|B 三|四"));
    }
};

QTEST_MAIN(VerticalTest)
#include "test_vertical.moc"

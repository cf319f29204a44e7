// What the layout gets of one box from the reader's output, on synthetic readings: which are
// kept, the rescue of a brace the reader was unsure of, and ellipses told by their dots. No
// models needed.

#include "ocr/box_reading.h"
#include "ocr/ellipses.h"

#include <QPainter>
#include <QtTest>

using namespace kestrune;

namespace {

// A picture of 24 x 24 on white with a mark drawn as a fixed-width font draws a small one: a
// bar with hooks to the right at either end, and with "point" a bump to the left in its
// middle, which makes it a brace.
QImage mark_picture(bool point) {
    QImage picture(24, 24, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(QRect(11, 4, 2, 17), Qt::black);
    painter.fillRect(QRect(11, 4, 5, 2), Qt::black);
    painter.fillRect(QRect(11, 19, 5, 2), Qt::black);
    if (point)
        painter.fillRect(QRect(8, 11, 3, 2), Qt::black);
    return picture;
}

}  // namespace

class BoxReadingTest : public QObject {
    Q_OBJECT
  private slots:
    void kept_or_dropped_data() {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<bool>("unboxed");  // a place the finder passed over
        QTest::addColumn<QString>("read");  // the reader's characters, one step each
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("text");  // empty: dropped
        const QRect line(0, 0, 200, 20);
        const QRect mark(0, 0, 24, 24);
        QTest::newRow("a line read surely") << line << false << "ab" << 0.9 << "ab";
        QTest::newRow("a line read unsurely is noise") << line << false << "ab" << 0.4 << "";
        QTest::newRow("a lone brace at less confidence") << mark << false << "}" << 0.35 << "}";
        QTest::newRow("a lone bracket with its semicolon") << mark << false << "];" << 0.35 << "];";
        QTest::newRow("anything else that unsure in a short box")
            << mark << false << "口" << 0.35 << "";
        QTest::newRow("a lone mark too unsure even so") << mark << false << "}" << 0.2 << "";
        QTest::newRow("an unboxed place with a brace") << mark << true << "}" << 0.9 << "}";
        QTest::newRow("an unboxed place with an icon's edge") << mark << true << "口" << 0.9 << "";
    }

    void kept_or_dropped() {
        QFETCH(QRect, box);
        QFETCH(bool, unboxed);
        QFETCH(QString, read);
        QFETCH(double, confidence);
        QFETCH(QString, text);
        ReadLine line;
        for (qsizetype i = 0; i < read.size(); ++i)
            line.chars.push_back({read.mid(i, 1), int(2 * i), int(2 * i)});
        line.confidence = float(confidence);
        line.space_width = 4;
        QImage blank(box.size(), QImage::Format_RGB888);
        blank.fill(Qt::white);
        const ReadBox got = box_from_reading(blank, BoxSeen{box, box, 1.0, unboxed}, line);
        QCOMPARE(got.text, text);
        if (!text.isEmpty()) {
            QCOMPARE(got.rect, box);
            QCOMPARE(qsizetype(got.chars.size()), read.size());
        }
    }

    // The reader gave the step of a small brace to the blank, its forms of a bracket scoring
    // some: the ink tells a brace (a point in its middle) from a bracket or a bar.
    void an_unsure_brace_rescued_by_its_ink_data() {
        QTest::addColumn<bool>("point");
        QTest::addColumn<QString>("likeliest");
        QTest::addColumn<float>("share");
        QTest::addColumn<QString>("text");
        QTest::newRow("a brace") << true << "{" << 0.2F << "{";
        QTest::newRow("a bracket's ink is no brace") << false << "{" << 0.2F << "";
        QTest::newRow("the forms scored too little") << true << "{" << 0.1F << "";
        QTest::newRow("not a bracket at all") << true << "(" << 0.2F << "";
    }

    void an_unsure_brace_rescued_by_its_ink() {
        QFETCH(bool, point);
        QFETCH(QString, likeliest);
        QFETCH(float, share);
        QFETCH(QString, text);
        const QImage picture = mark_picture(point);
        ReadLine line;
        line.confidence = 0.05F;
        line.space_width = 4;
        line.likeliest_bracket = {likeliest, 2, 3};
        line.bracket_score = share;
        const QRect box = picture.rect();
        const ReadBox got = box_from_reading(picture, BoxSeen{box, box, 1.0, false}, line);
        QCOMPARE(got.text, text);
        if (!text.isEmpty()) {
            // Placed by its ink, not by the reader's steps.
            QCOMPARE(got.chars.size(), size_t(1));
            QVERIFY2(got.chars.front().x > 7 && got.chars.front().x < 17,
                     qPrintable(QString::number(got.chars.front().x)));
        }
    }

    // A line of 30 px drawn as blocks for characters (16 px, the first at 10..25) and squares
    // of 2 px for dots; what the reader gave for it, each character over its columns.
    void ellipses_from_their_dots_data() {
        QTest::addColumn<QList<QRect>>("ink");
        // Characters with their first and last column; after "|", the width of the box the
        // reader saw, when narrower than the picture.
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("text");
        const QRect han(10, 7, 16, 16);
        const auto dots = [](int count, int y) {
            QList<QRect> drawn;
            for (int i = 0; i < count; ++i)
                drawn << QRect(30 + 5 * i, y, 2, 2);
            return drawn;
        };
        QTest::newRow("read as a full stop and a middle dot")
            << (QList<QRect>{han} + dots(3, 14)) << "文10-25 .30-31 ·35-41"
            << "文…";
        QTest::newRow("six dots, two ellipses")
            << (QList<QRect>{han} + dots(6, 14)) << "文10-25 .30-31 ·35-56"
            << "文……";
        QTest::newRow("the character's own dot stroke at its top right")
            << (QList<QRect>{QRect(10, 7, 13, 16), QRect(25, 7, 2, 2)} + dots(3, 14))
            << "文10-25 ·35-41"
            << "文…";
        QTest::newRow("dropped by the reader") << (QList<QRect>{han} + dots(3, 14)) << "文10-25"
                                               << "文…";
        QTest::newRow("before the next character")
            << (QList<QRect>{han} + dots(3, 14) + QList<QRect>{QRect(48, 7, 16, 16)})
            << "文10-25 .30-41 字48-63"
            << "文…字";
        QTest::newRow("full stops on the baseline")
            << (QList<QRect>{han} + dots(3, 20)) << "文10-25 .30-31 .35-36 .40-41"
            << "文...";
        QTest::newRow("full stops the reader miscounted")
            << (QList<QRect>{han} + dots(3, 20)) << "文10-25 .30-31 .40-41"
            << "文...";
        QTest::newRow("full stops after a letter")
            << QList<QRect>{QRect(10, 7, 10, 16), QRect(22, 20, 2, 2), QRect(27, 20, 2, 2),
                            QRect(32, 20, 2, 2), QRect(37, 20, 2, 2)}
            << "A10-19 .22-23 .27-33"
            << "A....";
        QTest::newRow("marks where no dots were found stay")
            << (QList<QRect>{han} + dots(2, 20) + QList<QRect>{QRect(70, 20, 2, 2)})
            << "文10-25 .30-31 .35-36 .70-71"
            << "文...";
        QTest::newRow("pieces of a character, with ink above them")
            << (QList<QRect>{han} + dots(3, 14) + dots(3, 8)) << "文10-25"
            << "文";
        QTest::newRow("two dots the reader gave nothing for between two characters")
            << (QList<QRect>{han} + dots(2, 14) + QList<QRect>{QRect(48, 7, 16, 16)})
            << "文10-25 字48-63"
            << "文字";
        QTest::newRow("a middle dot between names")
            << (QList<QRect>{han} + dots(1, 14) + QList<QRect>{QRect(36, 7, 16, 16)})
            << "文10-25 ·30-31 字36-51"
            << "文·字";
        QTest::newRow("after a Latin letter")
            << (QList<QRect>{han} + dots(3, 14)) << "A10-25 .30-31 ·35-41"
            << "A.·";
        const QRect letter(10, 7, 10, 16);
        QTest::newRow("a sentence's full stop left out, beyond the box")
            << QList<QRect>{letter, QRect(22, 20, 2, 2)} << "s10-19|21"
            << "s.";
        QTest::newRow("the last letter placed over the full stop")
            << QList<QRect>{letter, QRect(22, 20, 2, 2)} << "s17-23|21"
            << "s.";
        QTest::newRow("a full stop read as a middle dot")
            << QList<QRect>{letter, QRect(22, 20, 2, 2), QRect(26, 7, 10, 16)}
            << "g10-19 ·21-23 e26-35"
            << "g.e";
        QTest::newRow("a middle dot stays")
            << QList<QRect>{letter, QRect(22, 14, 2, 2), QRect(26, 7, 10, 16)}
            << "A10-19 ·21-23 B26-35"
            << "A·B";
        QTest::newRow("a dot close before the next letter is no full stop")
            << QList<QRect>{letter, QRect(21, 20, 2, 2), QRect(25, 7, 10, 16)} << "e10-19 g25-34"
            << "eg";
        QTest::newRow("a dash") << QList<QRect>{han, QRect(30, 14, 9, 2)} << "文10-25 -30-38"
                                << "文-";
    }

    void ellipses_from_their_dots() {
        QFETCH(QList<QRect>, ink);
        QFETCH(QString, read);
        QFETCH(QString, text);
        QImage picture(120, 30, QImage::Format_RGB888);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            for (const QRect& r : ink)
                painter.fillRect(r, QColor(20, 20, 20));
        }
        std::vector<DecodedChar> chars;
        const QStringList parts = read.split(QLatin1Char('|'));
        for (const QString& c : parts.front().split(QLatin1Char(' '))) {
            const QStringList columns = c.mid(1).split(QLatin1Char('-'));
            chars.push_back({c.left(1), columns.at(0).toInt(), columns.at(1).toInt(), 0.9F});
        }
        QRect seen = picture.rect();
        if (parts.size() > 1)
            seen.setWidth(parts.at(1).toInt());
        mend_ellipses(picture, seen, 1.0, chars);
        QString got;
        for (const DecodedChar& c : chars)
            got += c.text;
        QCOMPARE(got, text);
    }
};

QTEST_GUILESS_MAIN(BoxReadingTest)
#include "test_box_reading.moc"

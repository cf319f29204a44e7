#include "core/paragraph_tidy.h"

#include <QSet>
#include <QStringList>
#include <QTest>

namespace {

// `n` code points of one character; distinct characters per line make every join visible.
QString run(qsizetype n, char16_t c) {
    return QString(n, QChar(c));
}

QString emoji(int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        s += u"\U0001F600"_qs;
    }
    return s;
}

// The Chinese numerals 1 to 50, written out rather than derived, so the list does not share
// a mistake with the code that reads them.
const QStringList& numerals() {
    static const QStringList list = {
        u"一"_qs,     u"二"_qs,     u"三"_qs,     u"四"_qs,     u"五"_qs,     u"六"_qs,
        u"七"_qs,     u"八"_qs,     u"九"_qs,     u"十"_qs,     u"十一"_qs,   u"十二"_qs,
        u"十三"_qs,   u"十四"_qs,   u"十五"_qs,   u"十六"_qs,   u"十七"_qs,   u"十八"_qs,
        u"十九"_qs,   u"二十"_qs,   u"二十一"_qs, u"二十二"_qs, u"二十三"_qs, u"二十四"_qs,
        u"二十五"_qs, u"二十六"_qs, u"二十七"_qs, u"二十八"_qs, u"二十九"_qs, u"三十"_qs,
        u"三十一"_qs, u"三十二"_qs, u"三十三"_qs, u"三十四"_qs, u"三十五"_qs, u"三十六"_qs,
        u"三十七"_qs, u"三十八"_qs, u"三十九"_qs, u"四十"_qs,   u"四十一"_qs, u"四十二"_qs,
        u"四十三"_qs, u"四十四"_qs, u"四十五"_qs, u"四十六"_qs, u"四十七"_qs, u"四十八"_qs,
        u"四十九"_qs, u"五十"_qs,
    };
    return list;
}

// Every enumeration marker: three shapes per numeral, three per integer 1 to 99. The third
// shape differs: a numeral in ASCII parentheses stands alone, an integer needs the full stop.
QStringList all_markers() {
    QStringList markers;
    for (const QString& n : numerals()) {
        markers << n + u"、"_qs << u"（"_qs + n + u"）、"_qs << u"("_qs + n + u")"_qs;
    }
    for (int i = 1; i <= 99; ++i) {
        const QString n = QString::number(i);
        markers << n + u"、"_qs << u"（"_qs + n + u"）、"_qs << u"("_qs + n + u")."_qs;
    }
    return markers;
}

constexpr int kLineLength = 20;

// A long line with no end-of-line mark.
QString long_line() {
    return run(kLineLength, u'甲');
}

// `start` padded to the long line's length, so neither line is short.
QString padded(const QString& start) {
    return start + run(kLineLength - start.size(), u'文');
}

}  // namespace

class TestParagraphTidy : public QObject {
    Q_OBJECT

  private slots:
    void tidy_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tidied");

        const QString a = run(20, u'a'), b = run(20, u'b'), c = run(8, u'c'), d = run(20, u'd'),
                      e = run(20, u'e');
        // Recognised text ends with a line break, so the last line is an empty one.
        QTest::newRow("five recognised lines")
            << a + "\n" + b + "\n" + c + "\n" + d + "\n" + e + "\n"
            << a + b + c + "\n" + d + e + "\n";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("single line without a mark") << u"第一章 总则"_qs << u"第一章 总则"_qs;
        QTest::newRow("single line ending in 。") << u"你好。"_qs << u"你好。\n"_qs;
        QTest::newRow("marker on the first line adds nothing") << u"1、你好"_qs << u"1、你好"_qs;

        // Lines of equal length, so only the last character decides.
        QTest::newRow("the seven end-of-line marks")
            << u"aaaa。\nbbbb!\ncccc：\ndddd:\neeee\"\nffff”\ngggg'"_qs
            << u"aaaa。\nbbbb!\ncccc：\ndddd:\neeee\"\nffff”\ngggg'\n"_qs;
        QTest::newRow("full-width ！ and ？, ASCII ? and . are no marks")
            << u"aaaa！\nbbbb？\ncccc?\ndddd.\neeeee"_qs << u"aaaa！bbbb？cccc?dddd.eeeee"_qs;
        QTest::newRow("ASCII ! is a mark")
            << u"aaaa!\nbbbb？\nccccc"_qs << u"aaaa!\nbbbb？ccccc"_qs;
        QTest::newRow("mark followed by a space")
            << u"一二三四五六七八九。 \n一二三四五六七八九十"_qs
            << u"一二三四五六七八九。 一二三四五六七八九十"_qs;
        QTest::newRow("mark inside the line") << u"一二三。四五六七八九\n一二三四五六七八九十"_qs
                                              << u"一二三。四五六七八九一二三四五六七八九十"_qs;

        // Longest 10: at most 4 is short.
        QTest::newRow("L-6 is short")
            << u"0123456789\nabcd\nABCDEFGHIJ"_qs << u"0123456789abcd\nABCDEFGHIJ"_qs;
        QTest::newRow("L-5 is not short")
            << u"0123456789\nabcde\nABCDEFGHIJ"_qs << u"0123456789abcdeABCDEFGHIJ"_qs;
        QTest::newRow("L-5 before a marker")
            << u"0123456789\nabcde\n1、CDEFGHIJ"_qs << u"0123456789abcde\n1、CDEFGHIJ"_qs;
        QTest::newRow("longest 5: nothing is short")
            << u"ab\nc\n\nde\nfghij"_qs << u"abcdefghij"_qs;
        QTest::newRow("two paragraphs")
            << a + "\n" + b + "\n\n" + d + "\n" + e << a + b + "\n" + d + e;
        QTest::newRow("word spaces go at soft breaks")
            << u"The quick brown fox\njumps over the lazy"_qs
            << u"The quick brown foxjumps over the lazy"_qs;
        QTest::newRow("short last recognised line") << a + "\n" + b + "\n" + c + "\n"
                                                    << a + b + c + "\n\n";
        QTest::newRow("carriage return in the content")
            << u"abcd\refgh\n0123456789"_qs << u"abcd\nefgh0123456789"_qs;

        // Lengths are code points: one emoji is two UTF-16 units.
        QTest::newRow("four emoji after ten letters are short")
            << u"0123456789\n"_qs + emoji(4) + u"\nABCDEFGHIJ"_qs
            << u"0123456789"_qs + emoji(4) + u"\nABCDEFGHIJ"_qs;
        QTest::newRow("five letters after ten emoji are not short")
            << emoji(10) + u"\nabcde\n"_qs + emoji(10) << emoji(10) + u"abcde"_qs + emoji(10);
    }

    void tidy() {
        QFETCH(QString, text);
        QFETCH(QString, tidied);
        QCOMPARE(kestrune::paragraph_tidy(text), tidied);
    }

    // The longest line is measured anew on the joined text, where a paragraph that ended in a
    // short line need no longer be short.
    void second_tidy_joins_further() {
        const QString a = run(20, u'a'), b = run(14, u'b'), c = run(20, u'c'), d = run(10, u'd');
        const QString once = kestrune::paragraph_tidy(a + "\n" + b + "\n" + c + "\n" + d);
        QCOMPARE(once, a + b + "\n" + c + d + "\n");
        // Longest 34 now: the line of 30 is no longer short.
        QCOMPARE(kestrune::paragraph_tidy(once), a + b + c + d + "\n");
    }

    void marker_count() {
        const QStringList markers = all_markers();
        QCOMPARE(markers.size(), 447);
        QCOMPARE(QSet<QString>(markers.begin(), markers.end()).size(), 447);
    }

    void marker_data() {
        QTest::addColumn<QString>("marker");
        for (const QString& marker : all_markers()) {
            QTest::newRow(qPrintable(marker)) << marker;
        }
    }

    void marker() {
        QFETCH(QString, marker);
        QVERIFY(kestrune::starts_with_marker(marker));
        QVERIFY(kestrune::starts_with_marker(padded(marker)));

        const QString line = padded(marker);
        QCOMPARE(kestrune::paragraph_tidy(long_line() + "\n" + line), long_line() + "\n" + line);
        // Nothing after the marker: the marker line is short, the break before it still hard.
        QCOMPARE(kestrune::paragraph_tidy(long_line() + "\n" + marker),
                 long_line() + "\n" + marker + "\n");
    }

    void near_miss_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("integer in ASCII parentheses without the full stop") << u"(7)x"_qs;
        QTest::newRow("100") << u"100、"_qs;
        QTest::newRow("leading zero") << u"01、"_qs;
        QTest::newRow("0") << u"0、"_qs;
        QTest::newRow("(100).") << u"(100)."_qs;
        QTest::newRow("full-width digit") << u"１、"_qs;
        QTest::newRow("五十一") << u"五十一、"_qs;
        QTest::newRow("五十五") << u"五十五、"_qs;
        QTest::newRow("六十") << u"六十、"_qs;
        QTest::newRow("十十") << u"十十、"_qs;
        QTest::newRow("〇") << u"〇、"_qs;
        QTest::newRow("space before the marker") << u" 一、"_qs;
        QTest::newRow("full-width parentheses without 、") << u"（1）"_qs;
        QTest::newRow("numeral without the closing parenthesis") << u"(一"_qs;
        QTest::newRow("numeral with a full-width comma") << u"一，"_qs;
    }

    void near_miss() {
        QFETCH(QString, start);
        const QString line = padded(start);
        QVERIFY(!kestrune::starts_with_marker(line));
        QCOMPARE(kestrune::paragraph_tidy(long_line() + "\n" + line), long_line() + line);
    }
};

QTEST_MAIN(TestParagraphTidy)
#include "test_paragraph_tidy.moc"

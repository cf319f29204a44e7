#include "ocr/layout.h"

#include <QtTest>

using namespace kestrune;

namespace {

QString lines_text(const std::vector<std::vector<TextBox>>& lines) {
    QStringList out;
    for (const auto& line : lines) {
        QStringList boxes;
        for (const TextBox& box : line) {
            boxes << QStringLiteral("%1,%2,%3")
                         .arg(box.rect.x())
                         .arg(box.rect.y())
                         .arg(box.rect.width());
        }
        out << boxes.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('|'));
}

}  // namespace

class OcrLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void spaces_and_bracket_widths_from_the_blanks_data();
    void spaces_and_bracket_widths_from_the_blanks();
    void boxes_in_reading_order_data();
    void boxes_in_reading_order();
    void parts_of_a_line_joined_data();
    void parts_of_a_line_joined();
};

// Characters at the steps given (one pixel a step), blanks between them; a space is 3
// pixels, a full-width bracket's blank 4.
void OcrLayoutTest::spaces_and_bracket_widths_from_the_blanks_data() {
    QTest::addColumn<QString>("chars");       // character@first-last, separated by spaces
    QTest::addColumn<QList<QPoint>>("gaps");  // x: from, y: to
    QTest::addColumn<QString>("text");
    QTest::newRow("a word gap is a space")
        << "a@0-1 b@2-3 c@8-9" << QList<QPoint>{{4, 8}} << "ab c";
    QTest::newRow("letters closer stay together") << "a@0-1 b@4-5" << QList<QPoint>{{2, 4}} << "ab";
    QTest::newRow("no space between Han characters")
        << "文@0-1 字@8-9" << QList<QPoint>{{3, 8}} << "文字";
    QTest::newRow("beside a full stop the blank must be twice a space")
        << "2@0-1 .@5-5 7@10-11" << QList<QPoint>{{2, 5}, {6, 10}} << "2.7";
    QTest::newRow("a space before a full stop's own blank")
        << "a@0-1 .@9-9" << QList<QPoint>{{2, 9}} << "a .";
    QTest::newRow("wide blank after Han: full-width pair")
        << "件@0-1 (@6-6 F@8-8 )@10-10 编@16-17" << QList<QPoint>{{2, 6}, {11, 16}} << "件（F）编";
    QTest::newRow("narrow blank after Han: half-width pair, whatever was read")
        << "件@0-1 （@3-3 F@5-5 ）@7-7 编@9-10" << QList<QPoint>{{2, 3}} << "件(F)编";
    QTest::newRow("menu items apart after the closing bracket")
        << "件@0-1 （@3-3 F@5-5 ）@7-7 编@16-17" << QList<QPoint>{{2, 3}, {8, 16}} << "件(F)编";
    QTest::newRow("after Latin text: half-width")
        << "r@0-1 （@6-6 i@8-8 ）@10-10" << QList<QPoint>{{2, 6}} << "r(i)";
    QTest::newRow("closing bracket before a full-width comma")
        << "员@0-1 （@6-6 8@8-8 ）@10-10 ，@16-16" << QList<QPoint>{{2, 6}, {11, 16}}
        << "员（8），";
}

void OcrLayoutTest::spaces_and_bracket_widths_from_the_blanks() {
    QFETCH(QString, chars);
    QFETCH(QList<QPoint>, gaps);
    QFETCH(QString, text);
    std::vector<DecodedChar> decoded;
    for (const QString& item : chars.split(QLatin1Char(' '))) {
        const QStringList parts = item.split(QLatin1Char('@'));
        const QStringList steps = parts.at(1).split(QLatin1Char('-'));
        decoded.push_back({parts.at(0), steps.at(0).toInt(), steps.at(1).toInt()});
    }
    std::vector<std::pair<int, int>> blanks;
    for (const QPoint& gap : gaps)
        blanks.emplace_back(gap.x(), gap.y());
    fix_bracket_widths(decoded, blanks, 1.0, 4);
    QCOMPARE(with_word_spaces(decoded, blanks, 1.0, 3), text);
}

void OcrLayoutTest::boxes_in_reading_order_data() {
    QTest::addColumn<QList<QRect>>("boxes");
    QTest::addColumn<QString>("lines");  // x,y,width of each box; lines split by |
    QTest::newRow("top to bottom, then left to right")
        << QList<QRect>{{200, 41, 50, 18}, {10, 10, 80, 20}, {10, 40, 80, 20}, {150, 12, 60, 18}}
        << QStringLiteral("10,10,80 150,12,60|10,40,80 200,41,50");
    // A menu's item and its shortcut, far apart, stay two parts of one line.
    QTest::newRow("a wide gap stays") << QList<QRect>{{10, 10, 50, 20}, {200, 10, 40, 20}}
                                      << QStringLiteral("10,10,50 200,10,40");
    // The finder broke a line at a comma that both parts hold: read as one.
    QTest::newRow("touching parts are one box")
        << QList<QRect>{{149, 10, 348, 15}, {10, 10, 143, 15}} << QStringLiteral("10,10,487");
    // A line lower by less than its height, but whose middle lies below the first one's box.
    QTest::newRow("next line close below")
        << QList<QRect>{{10, 10, 80, 16}, {10, 24, 80, 16}} << QStringLiteral("10,10,80|10,24,80");
}

void OcrLayoutTest::boxes_in_reading_order() {
    QFETCH(QList<QRect>, boxes);
    QFETCH(QString, lines);
    std::vector<TextBox> found;
    for (const QRect& rect : boxes)
        found.push_back({rect, 0.9F});
    QCOMPARE(lines_text(order_in_lines(found)), lines);
}

void OcrLayoutTest::parts_of_a_line_joined_data() {
    QTest::addColumn<QList<QRect>>("boxes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("line");
    // Boxes 20 px high: a blank of more than 10 px between two parts is a space.
    QTest::newRow("an item and its shortcut")
        << QList<QRect>{{0, 0, 100, 20}, {200, 0, 50, 20}} << QStringList{"打开(O)...", "Ctrl+O"}
        << QStringLiteral("打开(O)... Ctrl+O");
    QTest::newRow("parts closer than half their height")
        << QList<QRect>{{0, 0, 100, 20}, {105, 0, 50, 20}} << QStringList{"文件", "名称"}
        << QStringLiteral("文件名称");
    QTest::newRow("from the last part's right edge, not its left")
        << QList<QRect>{{0, 0, 100, 20}, {109, 0, 50, 20}, {169, 0, 20, 20}}
        << QStringList{"a", "b", "c"} << QStringLiteral("ab c");
    QTest::newRow("a part read as nothing leaves no double space")
        << QList<QRect>{{0, 0, 100, 20}, {150, 0, 50, 20}, {300, 0, 50, 20}}
        << QStringList{"left", "", "right"} << QStringLiteral("left right");
}

void OcrLayoutTest::parts_of_a_line_joined() {
    QFETCH(QList<QRect>, boxes);
    QFETCH(QStringList, texts);
    QFETCH(QString, line);
    std::vector<ReadPart> parts;
    for (qsizetype i = 0; i < boxes.size(); ++i)
        parts.push_back({boxes.at(i), texts.at(i)});
    QCOMPARE(join_parts(parts), line);
}

QTEST_GUILESS_MAIN(OcrLayoutTest)
#include "test_ocr_layout.moc"

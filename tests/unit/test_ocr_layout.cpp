#include "ocr/layout.h"
#include "ocr/page_layout.h"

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

// A character's width in a proportional font, in a fixed-width font's cells (as Helvetica's
// are, near enough).
double proportional_width(const QString& c) {
    const std::pair<const char*, double> widths[] = {{"ijlI'|.,:;", 0.45},
                                                     {"ftr", 0.6},
                                                     {"sz", 0.85},
                                                     {"acekvxy", 0.9},
                                                     {"mMW", 1.5},
                                                     {"w", 1.3},
                                                     {"ABCDEFGHJKLNOPQRSTUVXYZ", 1.2}};
    for (const auto& [chars, width] : widths) {
        if (QString::fromLatin1(chars).contains(c))
            return width;
    }
    return 1.0;
}

// A box of "x,y,width:text" 16 px high; with "@pitch" after the width its characters are
// placed one each `pitch` pixels from x, as a fixed-width font sets them; with "~pitch", as a
// proportional font does.
ReadBox box_of(const QString& written) {
    const qsizetype colon = written.indexOf(QLatin1Char(':'));
    const QString text = written.mid(colon + 1);
    QStringList numbers = written.left(colon).split(QLatin1Char(','));
    ReadBox box;
    const bool proportional = numbers.at(2).contains(QLatin1Char('~'));
    const QStringList width = numbers.at(2).split(QRegularExpression(QStringLiteral("[@~]")));
    box.rect = QRect(numbers.at(0).toInt(), numbers.at(1).toInt(), width.at(0).toInt(), 16);
    box.text = text;
    if (width.size() > 1) {
        // Han characters, and marks after them, take two cells; marks the reader gives
        // full-width in Latin text stand in one.
        const double pitch = width.at(1).toDouble();
        double cell = 0;
        bool after_han = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QString c = text.mid(i, 1);
            const bool mark = QStringLiteral("，：；（）“”‘’").contains(c);
            double cells = is_wide_char(c) && (!mark || after_han) ? 2 : 1;
            if (proportional)
                cells *= proportional_width(c);
            if (c != QLatin1String(" ")) {
                box.chars.push_back({c, box.rect.left() + (cell + cells / 2) * pitch});
                // The blank before a character: narrow on its cell's border after another
                // character, as wide as the spaces after spaces.
                const double end = box.rect.left() + cell * pitch;
                if (i > 0) {
                    qsizetype spaces = 0;
                    while (i - 1 - spaces > 0 && text.at(i - 1 - spaces) == QLatin1Char(' '))
                        ++spaces;
                    box.blanks.emplace_back(end - (double(spaces) + 0.2) * pitch,
                                            end + 0.2 * pitch);
                }
            }
            after_han = is_wide_char(c) && !mark;
            cell += cells;
        }
    }
    return box;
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
    void laid_out_as_on_the_screen_data();
    void laid_out_as_on_the_screen();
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
    QTest::newRow("Han and a Latin word apart by a space")
        << "打@0-1 开@4-5 O@9-10 p@11-12 你@18-19" << QList<QPoint>{{2, 4}, {6, 9}, {13, 18}}
        << "打开 Op 你";
    QTest::newRow("Han and a Latin word close together")
        << "用@0-1 P@4-5 y@6-7 编@10-11" << QList<QPoint>{{2, 4}, {8, 10}} << "用Py编";
    QTest::newRow("beside a full stop the blank must be half as wide again as a space")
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
    QTest::newRow("a comma read full-width in Latin text is ASCII, with its space")
        << "a@0-1 ，@2-2 b@10-11" << QList<QPoint>{{3, 10}} << "a, b";
    QTest::newRow("a colon at the end of a Latin line is ASCII")
        << "a@0-1 ：@3-3" << QList<QPoint>{} << "a:";
    QTest::newRow("before Han text the mark stays full-width")
        << "d@0-1 ，@2-2 你@8-9" << QList<QPoint>{{3, 8}} << "d，你";
    QTest::newRow("the Roman two in a formula is pi")
        << "Ⅱ@0-1 ≈@4-5 3@8-9" << QList<QPoint>{{2, 4}, {6, 8}} << "π≈3";
    QTest::newRow("the Roman two in Han text stays")
        << "第@0-1 Ⅱ@3-4 卷@6-7" << QList<QPoint>{} << "第Ⅱ卷";
    QTest::newRow("a degree sign read twice") << "5@0-1 °@2-2 ℃@3-4" << QList<QPoint>{} << "5℃";
    QTest::newRow("after Han text too")
        << "好@0-1 ：@3-3 1@8-9" << QList<QPoint>{{4, 8}} << "好：1";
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
    fix_symbols(decoded);
    fix_mark_widths(decoded);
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

void OcrLayoutTest::laid_out_as_on_the_screen_data() {
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("text");
    QTest::newRow("two columns, the left one first")
        << QStringList{"10,10,200:left one",   "300,10,190:right one", "10,30,180:left two",
                       "300,30,200:right two", "10,50,150:left three", "300,50,120:right three"}
        << "left one\nleft two\nleft three\nright one\nright two\nright three\n";
    // Two windows whose lines never share a row: each read whole.
    QTest::newRow("windows side by side at other line heights")
        << QStringList{"10,10,200:a1",  "10,32,200:a2",  "10,54,200:a3", "10,76,200:a4",
                       "260,20,150:b1", "260,48,150:b2", "260,76,150:b3"}
        << "a1\na2\na3\na4\nb1\nb2\nb3\n";
    QTest::newRow("a heading across two columns")
        << QStringList{"10,10,450:Heading", "10,40,200:l1", "300,40,190:r1", "10,60,200:l2",
                       "300,60,190:r2"}
        << "Heading\nl1\nl2\nr1\nr2\n";
    QTest::newRow("a table: a tab between cells, none after an empty last one")
        << QStringList{"10,10,40:Name",  "160,10,40:Size", "310,10,40:Type", "10,36,80:a.txt",
                       "160,36,40:2 KB", "310,36,40:Text", "10,62,80:b.png", "160,62,50:9 KB",
                       "10,88,80:c",     "310,88,40:Data"}
        << "Name\tSize\tType\na.txt\t2 KB\tText\nb.png\t9 KB\nc\t\tData\n";
    // An item and its shortcut apart in one row, between ordinary lines.
    QTest::newRow("a shortcut stays on its item's line")
        << QStringList{"10,10,300:First line", "10,36,100:打开(O)...", "250,36,60:Ctrl+O",
                       "10,62,300:Last line"}
        << "First line\n打开(O)... Ctrl+O\nLast line\n";
    QTest::newRow("an article's columns side by side row by row are not a table")
        << QStringList{"10,10,300:l1", "340,10,300:r1", "10,30,298:l2", "340,30,296:r2",
                       "10,50,299:l3", "340,50,300:r3", "10,70,120:l4", "340,70,150:r4"}
        << "l1\nl2\nl3\nl4\nr1\nr2\nr3\nr4\n";
    // Lines of Han prose side by side are columns, however few characters they hold.
    QTest::newRow("Han prose in two columns")
        << QStringList{"10,10,200:周末的城市图书馆比平时热闹，",
                       "260,10,180:馆员说，新增的自助借还机",
                       "10,34,170:不少家长带着孩子来参加",
                       "260,34,150:大大缩短了排队时间，",
                       "10,58,110:绘本阅读活动。",
                       "260,58,150:一分钟就能办完手续。"}
        << "周末的城市图书馆比平时热闹，\n不少家长带着孩子来参加\n绘本阅读活动。\n"
           "馆员说，新增的自助借还机\n大大缩短了排队时间，\n一分钟就能办完手续。\n";
    // A checkbox stands further from its label than a character from the next.
    QTest::newRow("a checkbox in front of a label is not text")
        << QStringList{"10,10,100@6:口 开机启动", "10,34,100@6:口罩", "10,58,100@6:o  Dark",
                       "10,82,100@4:O Canada"}
        << "开机启动\n口罩\nDark\nO Canada\n";
    // A radio button the reader gives as a letter, closer to its label than a letter's rule
    // allows, stands where the list's other buttons stand, as far from its label.
    QTest::newRow("a list of radio buttons")
        << QStringList{"10,10,100~4:O Off", "10,34,100~4:○ Dark", "10,58,100~4:O On",
                       "40,82,100~4:O On"}
        << "Off\nDark\nOn\nO On\n";
    QTest::newRow("code: indentation and blanks in character widths")
        << QStringList{"10,10,120@10:int main() {",
                       "50,30,80@10:if (a) {",
                       "90,50,90@10:return 0;",
                       "50,70,10@10:}",
                       "10,90,10@10:}",
                       "10,110,260@10:x = 1;        // one"}
        << "int main() {\n    if (a) {\n        return 0;\n    }\n}\nx = 1;        // one\n";
    QTest::newRow("code: a hash read with l for 1 and o for 0")
        << QStringList{"10,10,300@10:3f2alc9 fix: load the file", "10,30,300@10:b71e0o4 docs: tool"}
        << "3f2a1c9 fix: load the file\nb71e004 docs: tool\n";
    QTest::newRow("code: marks in Latin context are ASCII, beside Han they stay")
        << QStringList{"10,10,200@10:f(a，b)：“x”", "10,30,200@10:a = 1  # 注释，好",
                       "10,50,200@10:print(value)"}
        << "f(a,b):\"x\"\na = 1  # 注释，好\nprint(value)\n";
}

void OcrLayoutTest::laid_out_as_on_the_screen() {
    QFETCH(QStringList, boxes);
    QFETCH(QString, text);
    std::vector<ReadBox> read;
    for (const QString& written : boxes)
        read.push_back(box_of(written));
    QCOMPARE(arrange_text(read), text);
}

QTEST_GUILESS_MAIN(OcrLayoutTest)
#include "test_ocr_layout.moc"

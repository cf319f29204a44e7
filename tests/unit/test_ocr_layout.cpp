/*
 * Checks the steps that turn what a text reader finds in a picture into laid-out text. They are
 * tested from small to large: characters with their blanks become a string, boxes become lines,
 * parts of a line are joined, misread figures in words are mended, and read boxes are arranged as
 * a whole page. Each test builds its input from a compact notation in its rows, calls the layout
 * functions and compares one string. The helpers at the top write boxes out as text and build read
 * boxes, with character positions where a row gives a pitch.
 */
#include "ocr/layout.h"
#include "ocr/look_alikes.h"
#include "ocr/page_layout.h"

#include <QtTest>

using namespace kestrune;

namespace {

// Two boxes on one line and one on the next give "10,10,80 150,12,60|10,40,80". Heights are left
// out, so a wrong height would not show here.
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
    // No character stands in two rows, so the order of the rows does not matter. I, M and W are
    // missing from the capitals because they have rows of their own, and whatever is not listed,
    // such as b, d or a figure, gets 1.0.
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
    // The first colon ends the numbers, and later ones belong to the text: "10,10,80:Tom 09:12"
    // gives the text "Tom 09:12".
    const qsizetype colon = written.indexOf(QLatin1Char(':'));
    const QString text = written.mid(colon + 1);
    QStringList numbers = written.left(colon).split(QLatin1Char(','));
    ReadBox box;
    // This has to be asked before the split, which drops the sign that tells the two kinds of font
    // apart.
    const bool proportional = numbers.at(2).contains(QLatin1Char('~'));
    const QStringList width = numbers.at(2).split(QRegularExpression(QStringLiteral("[@~]")));
    box.rect = QRect(numbers.at(0).toInt(), numbers.at(1).toInt(), width.at(0).toInt(), 16);
    box.text = text;
    // A box written without a pitch keeps its chars and blanks empty, so the layout has only its
    // rectangle and text to go by.
    if (width.size() > 1) {
        // Han characters, and marks after them, take two cells; marks the reader gives
        // full-width in Latin text stand in one.
        const double pitch = width.at(1).toDouble();
        // Counts the cells used so far, so a character's left edge is x + cell * pitch. With x 10
        // and pitch 10, the first narrow character has its centre at 15 and the second at 25.
        double cell = 0;
        bool after_han = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QString c = text.mid(i, 1);
            const bool mark = QStringLiteral("，：；（）“”‘’").contains(c);
            // A full-width mark takes two cells only straight after a Han character. In "f(a，b)"
            // the comma takes one cell, in "注释，好" two. A second mark in a row takes one again,
            // since a mark clears after_han.
            double cells = is_wide_char(c) && (!mark || after_han) ? 2 : 1;
            if (proportional)
                cells *= proportional_width(c);
            if (c != QLatin1String(" ")) {
                // Spaces are not stored as characters; they only move cell on, and so show up as a
                // wider step between two centres and as a wider blank.
                box.chars.push_back({c, box.rect.left() + (cell + cells / 2) * pitch});
                // The blank before a character: narrow on its cell's border after another
                // character, as wide as the spaces after spaces.
                const double end = box.rect.left() + cell * pitch;
                if (i > 0) {
                    qsizetype spaces = 0;
                    // Counts the spaces straight before the character, and the bound keeps the
                    // index inside the text. For the D of "o  Dark" at x 10 and pitch 6 it finds
                    // 2: the cell border lies at 10 + 3 * 6 = 28, so the blank runs from 28 - 2.2
                    // * 6 = 14.8 to 28 + 0.2 * 6 = 29.2. Without spaces the blank is 0.4 of a
                    // pitch wide.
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

// Qt calls each slot once per row of the slot with the same name plus _data, so the two must agree
// on column names and types. A failure is reported under the row's name.
class OcrLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void spaces_and_bracket_widths_from_the_blanks_data();
    void spaces_and_bracket_widths_from_the_blanks();
    void boxes_in_reading_order_data();
    void boxes_in_reading_order();
    void parts_of_a_line_joined_data();
    void parts_of_a_line_joined();
    void letters_for_figures_in_words_data();
    void letters_for_figures_in_words();
    void laid_out_as_on_the_screen_data();
    void laid_out_as_on_the_screen();
};

// Characters at the steps given (one pixel a step), blanks between them; a space is 3
// pixels, a full-width bracket's blank 4, the blank before a full-width colon 2.
void OcrLayoutTest::spaces_and_bracket_widths_from_the_blanks_data() {
    // Both steps of a character are inclusive, while a gap's end is the first step after it: b@2-3
    // and c@8-9 leave the gap from 4 to 8, which is 4 px and wider than the 3 px space.
    QTest::addColumn<QString>("chars");       // character@first-last, separated by spaces
    QTest::addColumn<QList<QPoint>>("gaps");  // x: from, y: to
    QTest::addColumn<QString>("text");
    QTest::newRow("a word gap is a space")
        << "a@0-1 b@2-3 c@8-9" << QList<QPoint>{{4, 8}} << "ab c";
    QTest::newRow("letters closer stay together") << "a@0-1 b@4-5" << QList<QPoint>{{2, 4}} << "ab";
    // After "~": the reader's score for a space between the character and the one before.
    QTest::newRow("a word gap the reader weighed, narrowed by a photo's blur")
        << "a@0-1 b@4-5~0.3" << QList<QPoint>{{2, 4}} << "a b";
    // The blank is the same 2 px as in the row before, and only the score drops, from 0.3 to 0.05.
    // Below the width of a space, the score decides.
    QTest::newRow("the reader all but sure there is none")
        << "a@0-1 b@4-5~0.05" << QList<QPoint>{{2, 4}} << "ab";
    // Here the score is high but the blank is 1 px, a third of a space. The score alone must not
    // make a space.
    QTest::newRow("a blank far narrower than a space, whatever the reader weighed")
        << "a@0-1 b@3-4~0.6" << QList<QPoint>{{2, 3}} << "ab";
    // The blank of 5 px would be a space between Latin letters; between two Han characters width
    // does not count.
    QTest::newRow("no space between Han characters")
        << "文@0-1 字@8-9" << QList<QPoint>{{3, 8}} << "文字";
    // The blanks are 2, 3 and 5 px. The first lies between Han characters; the other two border
    // Latin letters and reach the 3 px of a space.
    QTest::newRow("Han and a Latin word apart by a space")
        << "打@0-1 开@4-5 O@9-10 p@11-12 你@18-19" << QList<QPoint>{{2, 4}, {6, 9}, {13, 18}}
        << "打开 Op 你";
    QTest::newRow("Han and a Latin word close together")
        << "用@0-1 P@4-5 y@6-7 编@10-11" << QList<QPoint>{{2, 4}, {8, 10}} << "用Py编";
    // The 4 px after the stop would part two letters, yet the number stays whole. In the next row
    // 7 px before a stop is enough for a space.
    QTest::newRow("beside a full stop the blank must be wider than a space")
        << "2@0-1 .@5-5 7@10-11" << QList<QPoint>{{2, 5}, {6, 10}} << "2.7";
    QTest::newRow("a space before a full stop's own blank")
        << "a@0-1 .@9-9" << QList<QPoint>{{2, 9}} << "a .";
    // The 4 px before the bracket is as wide as a full-width bracket's own blank, so the ASCII
    // pair that was read becomes full-width. The 5 px after it then belongs to the closing bracket
    // and gives no space.
    QTest::newRow("wide blank after Han: full-width pair")
        << "件@0-1 (@6-6 F@8-8 )@10-10 编@16-17" << QList<QPoint>{{2, 6}, {11, 16}} << "件（F）编";
    // Only 1 px stands before the bracket, so the pair turns ASCII although it was read
    // full-width.
    QTest::newRow("narrow blank after Han: half-width pair, whatever was read")
        << "件@0-1 （@3-3 F@5-5 ）@7-7 编@9-10" << QList<QPoint>{{2, 3}} << "件(F)编";
    // The closing bracket follows the opening one and is half-width, so the 8 px after it are not
    // its own and become a space.
    QTest::newRow("menu items apart after the closing bracket")
        << "件@0-1 （@3-3 F@5-5 ）@7-7 编@16-17" << QList<QPoint>{{2, 3}, {8, 16}} << "件(F) 编";
    // The 3 px blank is a space but falls short of the 4 px of a full-width bracket, so the
    // bracket stays ASCII and the space is written before it.
    QTest::newRow("a half-width bracket a space apart from Han text")
        << "档@0-3 (@8-8 .@10-10 d@12-13 )@15-15" << QList<QPoint>{{4, 7}} << "档 (.d)";
    // A figure 1 is narrower than the place it takes: the blanks beside it are no word gap.
    QTest::newRow("a 1's side bearings inside a number")
        << "我@0-3 1@10-11 0@16-19 :@22-22 0@25-28 5@31-34"
        << QList<QPoint>{{4, 9}, {12, 15}, {20, 22}, {23, 25}, {29, 31}} << "我 10:05";
    // The 3 px before the 1 would pass for a space. But the 1 covers two steps where the 0, 9 and
    // 3 cover four, and what it lacks in width is part of the blank.
    QTest::newRow("a 1 at the line's end, measured by the other figures")
        << "0@0-3 9@6-9 :@12-12 3@15-18 1@22-23"
        << QList<QPoint>{{4, 6}, {10, 12}, {13, 15}, {19, 22}} << "09:31";
    // Beside Han text Latin letters are smaller than the line's space, and so are their word
    // gaps; the gap must stand out from the blanks between letters within words.
    QTest::newRow("a word gap narrower than a space beside Han text")
        << "打@0-3 W@5-7 o@8-9 r@11-12 d@14-15 x@19-20 文@24-27"
        << QList<QPoint>{{4, 5}, {10, 11}, {13, 14}, {16, 18}, {21, 23}} << "打Word x文";
    // The 2 px between the two m's is the only blank between letters, so there is nothing in the
    // line to compare it with, and it must not count as standing out.
    QTest::newRow("no word gap made of a blank between two letters alone")
        << "差@0-3 5@5-6 m@9-10 m@13-14 ，@16-16" << QList<QPoint>{{4, 5}, {7, 9}, {11, 13}}
        << "差5mm,";
    // The 1 starts at step 15 while the blank ends at 16. A search that wanted the blank to end
    // before the character starts would lose the space.
    QTest::newRow("a 1 the reader placed within the blank before it")
        << "c@1-1 h@5-6 1@15-15 4@25-26 5@34-35"
        << QList<QPoint>{{3, 4}, {8, 16}, {19, 22}, {30, 31}} << "ch 145";
    // The 4 px on either side of "11" are spaces, and the 2 px between the two 1s are not.
    // Allowing for narrow 1s must not swallow real word gaps.
    QTest::newRow("word gaps beside 1s stay")
        << "o@0-3 s@5-7 1@12-13 1@16-17 t@22-24 o@26-28"
        << QList<QPoint>{{4, 5}, {8, 12}, {14, 16}, {18, 22}, {25, 26}} << "os 11 to";
    QTest::newRow("after Latin text: half-width")
        << "r@0-1 （@6-6 i@8-8 ）@10-10" << QList<QPoint>{{2, 6}} << "r(i)";
    QTest::newRow("closing bracket before a full-width comma")
        << "员@0-1 （@6-6 8@8-8 ）@10-10 ，@16-16" << QList<QPoint>{{2, 6}, {11, 16}}
        << "员（8），";
    // The 7 px after the comma becomes a space because the comma turns ASCII. Further down, "d，你"
    // has 5 px after its comma and gets none, as a full-width mark brings its own blank.
    QTest::newRow("a comma read full-width in Latin text is ASCII, with its space")
        << "a@0-1 ，@2-2 b@10-11" << QList<QPoint>{{3, 10}} << "a, b";
    QTest::newRow("a colon at the end of a Latin line is ASCII")
        << "a@0-1 ：@3-3" << QList<QPoint>{} << "a:";
    QTest::newRow("before Han text the mark stays full-width")
        << "d@0-1 ，@2-2 你@8-9" << QList<QPoint>{{3, 8}} << "d，你";
    // The neighbours decide: beside ≈ and a figure the sign is read as π, while between Han
    // characters in the next row it stays.
    QTest::newRow("the Roman two in a formula is pi")
        << "Ⅱ@0-1 ≈@4-5 3@8-9" << QList<QPoint>{{2, 4}, {6, 8}} << "π≈3";
    QTest::newRow("the Roman two in Han text stays")
        << "第@0-1 Ⅱ@3-4 卷@6-7" << QList<QPoint>{} << "第Ⅱ卷";
    // The blanks beside the figure are 1 px each, too narrow for a full-width cell. In "第８章" they
    // are 5 px on both sides, and there the figure stays full-width.
    QTest::newRow("a figure read full-width beside Han text is ASCII")
        << "数@0-3 ８@5-6 个@8-11" << QList<QPoint>{{4, 5}, {7, 8}} << "数8个";
    QTest::newRow("a lone figure read full-width is ASCII") << "８@0-1" << QList<QPoint>{} << "8";
    QTest::newRow("a yen sign before figures")
        << "￥@0-1 1@3-4 2@5-6" << QList<QPoint>{{2, 3}} << "¥12";
    QTest::newRow("a full-width figure alone in its cell stays")
        << "第@0-3 ８@9-10 章@16-19" << QList<QPoint>{{4, 9}, {11, 16}} << "第８章";
    // The dots after the bracket mark a menu item, whose bracket holds a letter. Without dots, as
    // in the next row, the same (0) is a count and must not change.
    QTest::newRow("a menu item's letter before dots")
        << "开@0-3 (@5-5 0@6-7 )@8-8 .@9-9 .@10-10 .@11-11" << QList<QPoint>{} << "开(O)...";
    QTest::newRow("a count stays a figure")
        << "息@0-3 (@5-5 0@6-7 )@8-8" << QList<QPoint>{} << "息(0)";
    // The sign ℃ already holds the degree, so the separate ° before it is dropped.
    QTest::newRow("a degree sign read twice") << "5@0-1 °@2-2 ℃@3-4" << QList<QPoint>{} << "5℃";
    QTest::newRow("after Han text too")
        << "好@0-1 ：@3-3 1@10-11" << QList<QPoint>{{4, 10}} << "好：1";
    // A colon after Han text as the picture shows it: a full-width one stands in a whole cell.
    QTest::newRow("a colon between Han texts stays as read")
        << "时@0-3 间@4-7 ：@9-9 到@11-14" << QList<QPoint>{{8, 9}, {10, 11}} << "时间：到";
    // The 2 px before the colon match a full-width colon's blank. The next row has 1 px, and its
    // colon stays ASCII.
    QTest::newRow("a full-width colon ending a label")
        << "机@0-3 ：@6-6" << QList<QPoint>{{4, 6}} << "机：";
    QTest::newRow("an ASCII colon ending a label")
        << "机@0-3 :@5-5" << QList<QPoint>{{4, 5}} << "机:";
}

// Takes each item apart at @, ~ and -, so those signs and the space cannot be characters in a row.
// One step is one pixel, hence the 1.0 in the calls.
void OcrLayoutTest::spaces_and_bracket_widths_from_the_blanks() {
    QFETCH(QString, chars);
    QFETCH(QList<QPoint>, gaps);
    QFETCH(QString, text);
    std::vector<DecodedChar> decoded;
    for (const QString& item : chars.split(QLatin1Char(' '))) {
        const QStringList parts = item.split(QLatin1Char('@'));
        const QStringList placed = parts.at(1).split(QLatin1Char('~'));
        const QStringList steps = placed.at(0).split(QLatin1Char('-'));
        decoded.push_back({parts.at(0), steps.at(0).toInt(), steps.at(1).toInt()});
        // Without a "~" score, space_before keeps the value a DecodedChar starts with.
        if (placed.size() > 1)
            decoded.back().space_before = placed.at(1).toFloat();
    }
    std::vector<std::pair<int, int>> blanks;
    for (const QPoint& gap : gaps)
        blanks.emplace_back(gap.x(), gap.y());
    // The steps change decoded in place, so each one sees what the earlier ones made of it. The
    // text is built last, because whether a blank is a space depends on the final width of the
    // marks and brackets beside it.
    fix_symbols(decoded);
    fix_full_width_forms(decoded, blanks, 1.0, 4);
    fix_mark_widths(decoded);
    fix_marks_after_han(decoded, blanks, 1.0, 2);
    fix_bracket_widths(decoded, blanks, 1.0, 4);
    QCOMPARE(with_word_spaces(decoded, blanks, 1.0, 3), text);
}

void OcrLayoutTest::boxes_in_reading_order_data() {
    QTest::addColumn<QList<QRect>>("boxes");
    QTest::addColumn<QString>("lines");  // x,y,width of each box; lines split by |
    // The boxes are given out of order. The box at y 12 has its middle at 21, inside the first
    // box's 10 to 30, and shares its line; the one at y 41 has its middle at 50 and joins the
    // second line.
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

// In the touching pair the left part ends at 10 + 143 = 153, past the right one's start at 149;
// together they reach 149 + 348 = 497, so the width is 487. In the close lines the first box ends
// at 26 and the second one's middle is at 32, so they stay apart although they overlap by 2 px.
void OcrLayoutTest::boxes_in_reading_order() {
    QFETCH(QList<QRect>, boxes);
    QFETCH(QString, lines);
    std::vector<TextBox> found;
    // All boxes get the same 0.9, so only their rectangles can decide the order.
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
    // QRect::right() is x + width - 1, so b starts 109 - 99 = 10 px on and joins a, while c starts
    // 169 - 158 = 11 px on and gets a space. From a's left edge, b would be 109 px away and
    // wrongly parted.
    QTest::newRow("from the last part's right edge, not its left")
        << QList<QRect>{{0, 0, 100, 20}, {109, 0, 50, 20}, {169, 0, 20, 20}}
        << QStringList{"a", "b", "c"} << QStringLiteral("ab c");
    // Both blanks around the empty part are wide enough for a space, but only one may be written.
    QTest::newRow("a part read as nothing leaves no double space")
        << QList<QRect>{{0, 0, 100, 20}, {150, 0, 50, 20}, {300, 0, 50, 20}}
        << QStringList{"left", "", "right"} << QStringLiteral("left right");
}

void OcrLayoutTest::parts_of_a_line_joined() {
    QFETCH(QList<QRect>, boxes);
    QFETCH(QStringList, texts);
    QFETCH(QString, line);
    std::vector<ReadPart> parts;
    // Boxes and texts are paired by index, so a row needs as many texts as boxes.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        parts.push_back({boxes.at(i), texts.at(i)});
    QCOMPARE(join_parts(parts), line);
}

void OcrLayoutTest::letters_for_figures_in_words_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("mended");
    // A zero before or between capitals is the letter O; the 0 standing alone is a number and
    // stays.
    QTest::newRow("zeros before capitals") << "C0VID-19, 0CR 0 错误, 0OPS"
                                           << "COVID-19, OCR 0 错误, OOPS";
    // "IS0" has the same shape as "UART0", capitals and then a zero, so both are left as read.
    QTest::newRow("a zero ending a word of capitals stays") << "UART0, SPI0, IS0 9001"
                                                            << "UART0, SPI0, IS0 9001";
    // Two 1s in a row between small letters both turn into l.
    QTest::newRow("between small letters") << "sin α + c0s β, O'Rei11y"
                                           << "sin α + cos β, O'Reilly";
    QTest::newRow("figures stay figures")
        << "Office 2010, 0.05 mm, 10:00, 2000 00, v2.0.10, Win10, x1, arg0, A0, F1 帮助"
        << "Office 2010, 0.05 mm, 10:00, 2000 00, v2.0.10, Win10, x1, arg0, A0, F1 帮助";
    // Another figure in the word is enough to keep its zeros: the 2 in "C02" saves the 0.
    QTest::newRow("a word with other figures") << "H2O C02 h1n1 MP3"
                                               << "H2O C02 h1n1 MP3";
    // "c0ffee" has a zero between small letters just as "c0s" has, but all its letters lie within
    // a to f, so it may be a hexadecimal number and stays.
    QTest::newRow("hexadecimal") << "#00FF00 DEAD00 c0ffee 0xC0DE 1ab0"
                                 << "#00FF00 DEAD00 c0ffee 0xC0DE 1ab0";
    QTest::newRow("a zero at a word's edge beside small letters") << "0px ctr1 mp0"
                                                                  << "0px ctr1 mp0";
}

void OcrLayoutTest::letters_for_figures_in_words() {
    QFETCH(QString, read);
    QFETCH(QString, mended);
    QCOMPARE(with_letters_for_figures(read), mended);
}

void OcrLayoutTest::laid_out_as_on_the_screen_data() {
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("text");
    // Each pair shares a row, but the left lines end at 210 or before and the right ones start at
    // 300. The strip between them stays free in all three rows, so the columns are read one after
    // the other.
    QTest::newRow("two columns, the left one first")
        << QStringList{"10,10,200:left one",   "300,10,190:right one", "10,30,180:left two",
                       "300,30,200:right two", "10,50,150:left three", "300,50,120:right three"}
        << "left one\nleft two\nleft three\nright one\nright two\nright three\n";
    // Two windows whose lines never share a row: each read whole.
    QTest::newRow("windows side by side at other line heights")
        << QStringList{"10,10,200:a1",  "10,32,200:a2",  "10,54,200:a3", "10,76,200:a4",
                       "260,20,150:b1", "260,48,150:b2", "260,76,150:b3"}
        << "a1\na2\na3\na4\nb1\nb2\nb3\n";
    // A screen's page: a heading across three columns, the middle one opened by a taller
    // subheading and the right one by a short line, a blank between paragraphs in one of them.
    QTest::newRow("three columns under a heading")
        << QStringList{"10,10,900:Town news",
                       "10,50,280:a1 The city council met",
                       "330,46,200:b1 Library",
                       "650,50,290:c1 Weather: cold and dry",
                       "10,74,270:a2 on Tuesday to talk",
                       "330,74,280:b2 opens longer from March",
                       "650,74,60:c2 Rain",
                       "10,98,260:a3 about the new plan",
                       "330,98,270:b3 on weekdays until nine",
                       "650,98,280:c3 is likely from Thursday",
                       "10,122,250:a4 for the river park.",
                       "330,122,240:b4 and on Saturdays.",
                       "650,122,270:c4 and Friday.",
                       "10,170,280:a5 Residents asked for",
                       "330,146,270:b5 The reading room",
                       "650,146,280:c5 Traffic: the bridge",
                       "10,194,270:a6 more benches.",
                       "330,170,260:b6 gets forty seats.",
                       "650,170,250:c6 is closed at night."}
        << "Town news\na1 The city council met\na2 on Tuesday to talk\na3 about the new plan\n"
           "a4 for the river park.\na5 Residents asked for\na6 more benches.\nb1 Library\n"
           "b2 opens longer from March\nb3 on weekdays until nine\nb4 and on Saturdays.\n"
           "b5 The reading room\nb6 gets forty seats.\nc1 Weather: cold and dry\nc2 Rain\n"
           "c3 is likely from Thursday\nc4 and Friday.\nc5 Traffic: the bridge\n"
           "c6 is closed at night.\n";
    // The heading runs from 10 to 460, across the gap between the columns (210 to 300). It comes
    // before both of them and does not stop them from being columns.
    QTest::newRow("a heading across two columns")
        << QStringList{"10,10,450:Heading", "10,40,200:l1", "300,40,190:r1", "10,60,200:l2",
                       "300,60,190:r2"}
        << "Heading\nl1\nl2\nr1\nr2\n";
    // Cells line up at x 10, 160 and 310. The last row has nothing at 160, so two tabs keep "Data"
    // in the third column; the row of b.png ends after its second cell without a tab.
    QTest::newRow("a table: a tab between cells, none after an empty last one")
        << QStringList{"10,10,40:Name",  "160,10,40:Size", "310,10,40:Type", "10,36,80:a.txt",
                       "160,36,40:2 KB", "310,36,40:Text", "10,62,80:b.png", "160,62,50:9 KB",
                       "10,88,80:c",     "310,88,40:Data"}
        << "Name\tSize\tType\na.txt\t2 KB\tText\nb.png\t9 KB\nc\t\tData\n";
    // Values as wide as an article's lines beside short labels: rows, not columns.
    QTest::newRow("a property dialog: each label with its value")
        << QStringList{"10,10,200:项目汇报.docx 属性",
                       "10,40,70:文件类型：",
                       "110,40,260:Microsoft Word 文档（.docx）",
                       "10,66,40:位置：",
                       "110,66,200:D:\\工作\\2026\\项目汇报",
                       "10,92,40:大小：",
                       "110,92,240:1.25 MB（1,312,768 字节）",
                       "10,118,70:修改时间：",
                       "110,118,230:2026年12月17日，9:45:10"}
        << "项目汇报.docx 属性\n文件类型：\tMicrosoft Word "
           "文档（.docx）\n位置：\tD:\\工作\\2026\\项目汇报\n"
           "大小：\t1.25 MB（1,312,768 字节）\n修改时间：\t2026年12月17日，9:45:10\n";
    // Label and value alternate at six x positions shared by all three rows, so every row is
    // written across with five tabs, not as three columns.
    QTest::newRow("a form of three columns of label and value")
        << QStringList{"10,10,30:Name",      "70,10,60:Mei Lin",
                       "220,10,40:Phone",    "290,10,130:+86 138 0013 8000",
                       "440,10,30:City",     "510,10,60:Beijing",
                       "10,36,40:Email",     "70,36,120:mei@example.com",
                       "220,36,55:Postcode", "290,36,50:100080",
                       "440,36,50:Country",  "510,36,40:China",
                       "10,62,35:Team",      "70,62,50:Design",
                       "220,62,35:Since",    "290,62,80:2021-09-01",
                       "440,62,30:Role",     "510,62,35:Lead"}
        << "Name\tMei Lin\tPhone\t+86 138 0013 8000\tCity\tBeijing\n"
           "Email\tmei@example.com\tPostcode\t100080\tCountry\tChina\n"
           "Team\tDesign\tSince\t2021-09-01\tRole\tLead\n";
    // Only two rows have a second part here, and it is joined with a space, not with a tab as in
    // the forms above.
    QTest::newRow("two labels with their fields, then a line")
        << QStringList{"10,10,40:用户名", "90,10,120:zhang.wei", "10,40,30:密码",
                       "90,40,120:••••••••", "10,70,130:记住我的登录状态"}
        << "用户名 zhang.wei\n密码 ••••••••\n记住我的登录状态\n";
    // No message on the right shares a row with one on the left, so the order goes by height
    // alone. Reading the right side as a column would put both answers after the whole left side.
    QTest::newRow("a chat with alternating sides and a time stamp between them")
        << QStringList{"190,0,90:12月17日 14:02",
                       "10,20,30:张伟",
                       "10,40,160:下午的评审改到四点了",
                       "300,70,160:好的，我通知一下大家",
                       "10,100,30:张伟",
                       "10,120,130:记得带上新版原型",
                       "10,140,150:还有上周的测试报告",
                       "420,170,40:收到"}
        << "12月17日 "
           "14:02\n张伟\n下午的评审改到四点了\n好的，我通知一下大家\n张伟\n记得带上新版原型\n"
           "还有上周的测试报告\n收到\n";
    QTest::newRow("a chat with consecutive bubbles on one side")
        << QStringList{"10,10,80:Tom 09:12",
                       "10,30,260:Can you send me the slides before lunch?",
                       "330,70,170:Sure, give me ten minutes.",
                       "300,100,200:Sent. The numbers are on page 4.",
                       "10,140,80:Tom 09:31",
                       "10,160,130:Thanks! Looks great.",
                       "380,200,120:See you at 2 pm."}
        << "Tom 09:12\nCan you send me the slides before lunch?\nSure, give me ten minutes.\n"
           "Sent. The numbers are on page 4.\nTom 09:31\nThanks! Looks great.\nSee you at 2 pm.\n";
    // Links further apart than the article's lines, all beside it: columns, the left one first.
    QTest::newRow("a sidebar beside an article")
        << QStringList{"10,10,40:Home",
                       "10,40,40:Docs",
                       "10,70,50:Pricing",
                       "10,100,40:Blog",
                       "200,8,300:Getting started",
                       "200,30,330:Install the package, then open",
                       "200,52,320:the settings page and enter the key",
                       "200,74,310:from your account."}
        << "Home\nDocs\nPricing\nBlog\nGetting started\nInstall the package, then open\n"
           "the settings page and enter the key\nfrom your account.\n";
    // An item and its shortcut apart in one row, between ordinary lines.
    QTest::newRow("a shortcut stays on its item's line")
        << QStringList{"10,10,300:First line", "10,36,100:打开(O)...", "250,36,60:Ctrl+O",
                       "10,62,300:Last line"}
        << "First line\n打开(O)... Ctrl+O\nLast line\n";
    // These lines share rows as table cells do, but they fill their columns: 300 px of text with
    // 30 px between, where the table of files has short cells far apart.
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
    // Indentation comes from x: (50 - 10) / 10 px gives 4 spaces and (90 - 10) / 10 gives 8. The
    // run of spaces before the remark is kept too.
    QTest::newRow("code: indentation and blanks in character widths")
        << QStringList{"10,10,120@10:int main() {",
                       "50,30,80@10:if (a) {",
                       "90,50,90@10:return 0;",
                       "50,70,10@10:}",
                       "10,90,10@10:}",
                       "10,110,260@10:x = 1;        // one"}
        << "int main() {\n    if (a) {\n        return 0;\n    }\n}\nx = 1;        // one\n";
    // Neighbouring lines are 20 px apart, so a step of 60 px, from 10 to 70 and from 90 to 150,
    // stands for two blank lines.
    QTest::newRow("code: blank lines kept, the indentation after them too")
        << QStringList{"10,10,100@10:import sys",
                       "10,70,150@10:def main(argv):", "50,90,140@10:return argv[1]",
                       "10,150,230@10:if __name__ == \"__main__\":",
                       "50,170,170@10:sys.exit(main())"}
        << "import sys\n\n\ndef main(argv):\n    return argv[1]\n\n\nif __name__ == \"__main__\":\n"
           "    sys.exit(main())\n";
    // Only the first word, which is hexadecimal once mended, changes; the l and o in "load" and
    // "tool" stay.
    QTest::newRow("code: a hash read with l for 1 and o for 0")
        << QStringList{"10,10,300@10:3f2alc9 fix: load the file", "10,30,300@10:b71e0o4 docs: tool"}
        << "3f2a1c9 fix: load the file\nb71e004 docs: tool\n";
    // The same full-width comma turns ASCII between a and b but stays between Han characters, even
    // on a line of code.
    QTest::newRow("code: marks in Latin context are ASCII, beside Han they stay")
        << QStringList{"10,10,200@10:f(a，b)：“x”", "10,30,200@10:a = 1  # 注释，好",
                       "10,50,200@10:print(value)"}
        << "f(a,b):\"x\"\na = 1  # 注释，好\nprint(value)\n";
}

// The expected text ends with a line break after its last line too. Two rows rest on the positions
// from box_of. In "口 开机启动" the first two centres are 16 and 34, 18 px apart, and 口 is dropped as a
// checkbox; in "口罩" they are 16 and 28, and it stays. Among the radio buttons, "O On" at x 10
// loses its O, while the same text at x 40, out of line with the other buttons, keeps it.
void OcrLayoutTest::laid_out_as_on_the_screen() {
    QFETCH(QStringList, boxes);
    QFETCH(QString, text);
    std::vector<ReadBox> read;
    for (const QString& written : boxes)
        read.push_back(box_of(written));
    QCOMPARE(arrange_text(read), text);
}

// The guiless main creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(OcrLayoutTest)
#include "test_ocr_layout.moc"

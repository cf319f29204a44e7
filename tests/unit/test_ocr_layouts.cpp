// Small layouts drawn as a screen shows them and read by the models' engine: the text must come
// back as it was laid out, tabs, leading spaces and line breaks included. Needs the runtime
// and models the build fetched; skipped without them.

#include "ocr/lone_marks.h"
#include "ocr/picture.h"
#include "ocr/pp_ocr.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

using namespace kestrune;

namespace {

// Text drawn at a place of the picture, in a font of `px` pixels.
struct Drawn {
    // Left end of the text on its baseline; `drawn` passes both numbers straight to
    // QPainter::drawText, so the glyphs rise above y.
    int x;
    int y;  // baseline
    QString text;
};

// Paints all items in one font and one ink on a filled ground. Nothing wraps or grows to fit: text
// past `size` is cut off, so each caller must choose a size that holds its last baseline and
// longest line.
QImage drawn(QSize size, const QString& family, int px, const QList<Drawn>& items,
             QColor ink = QColor(20, 20, 20), QColor ground = Qt::white) {
    // A new QImage has undefined pixels, so the fill has to come before any painting.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(ground);
    QPainter painter(&picture);
    QFont font(family);
    // Pixels rather than points, so the screen's DPI cannot change the glyph size while the
    // hand-set coordinates stay fixed.
    font.setPixelSize(px);
    font.setHintingPreference(QFont::PreferFullHinting);
    painter.setFont(font);
    painter.setPen(ink);
    for (const Drawn& item : items)
        painter.drawText(item.x, item.y, item.text);
    return picture;
}

// Lines of a fixed-width font, each indented by its leading spaces.
QImage code(const QStringList& lines, QColor ink, QColor ground) {
    // The spaces stay in the drawn string: in a fixed-width font each is as wide as a letter, so
    // the indent exists in the picture only as blank pixels. An empty string draws nothing but
    // still moves the baseline down, which leaves a blank line.
    QList<Drawn> items;
    int y = 24;
    for (const QString& line : lines) {
        items << Drawn{12, y, line};
        y += 22;
    }
    // After the loop y is one step below the last baseline, which leaves room for descenders: six
    // lines give 24 + 6 * 22 = 156, with the last baseline at 134. The width is fixed, so longer
    // lines would be cut off.
    return drawn(QSize(520, y), QStringLiteral("DejaVu Sans Mono"), 15, items, ink, ground);
}

}  // namespace

// Holds two table-driven tests. Qt Test runs each slot once per row of the slot with the same name
// plus `_data`. One test sends whole pictures through the engine; the other hands `brace_by_shape`
// a ready-made reading and needs no engine.
class OcrLayoutsTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this once before the other slots, and a skip here skips them all, the brace
    // rows included.
    void initTestCase() {
        m_files = default_pp_ocr_files(QStringLiteral(KESTRUNE_TEST_MODELS_DIR));
        if (!QFile::exists(m_files.runtime))
            QSKIP("the build has no models (KESTRUNE_FETCH_OCR_MODELS=OFF)");
    }

    // Each row pairs a picture with the exact text wanted back. Lines end in a newline, the last
    // one too, and cells on one line are parted by a single tab.
    void read_as_laid_out_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("text");

        const QString sans = QStringLiteral("DejaVu Sans");
        QList<Drawn> columns;
        const QStringList left{"The left column starts", "and goes on here", "to its third line",
                               "and ends on the fourth"};
        const QStringList right{"Another text stands", "beside it in a column", "of its own",
                                "read after the left"};
        // Both columns share the baselines 30, 54, 78 and 102, so reading straight across would
        // mix them. The expected text has all four left lines first, then the four right ones.
        for (int i = 0; i < 4; ++i) {
            columns << Drawn{10, 30 + 24 * i, left.at(i)} << Drawn{300, 30 + 24 * i, right.at(i)};
        }
        QTest::newRow("two columns") << drawn(QSize(520, 130), sans, 16, columns)
                                     << left.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                            right.join(QLatin1Char('\n')) + QLatin1Char('\n');

        // Aligned like the two columns above, but short cells in three columns must be read row by
        // row.
        const QList<QStringList> cells{{"Name", "Size", "Type"},
                                       {"report.pdf", "2.4 MB", "Document"},
                                       {"photo.png", "870 KB", "Picture"},
                                       {"notes.txt", "12 KB", "Text"}};
        QList<Drawn> grid;
        QString table;
        // Cells start at x = 10, 160 and 310, on baselines 30, 56, 82 and 108. The join puts tabs
        // between cells only, so no row ends in one.
        for (int row = 0; row < cells.size(); ++row) {
            for (int column = 0; column < 3; ++column)
                grid << Drawn{10 + 150 * column, 30 + 26 * row, cells.at(row).at(column)};
            table += cells.at(row).join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
        QTest::newRow("a table of 3 columns and 4 rows")
            << drawn(QSize(480, 140), sans, 16, grid) << table;

        const QStringList block{"int main() {", "    if (ready) {",   "        return 0;",
                                "    }",        "    log(\"done\");", "}"};
        // Shared by the light and the dark row: colours must make no difference to the text.
        const QString as_written = block.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QTest::newRow("code with indentation and lone braces")
            << code(block, QColor(20, 20, 20), Qt::white) << as_written;
        QTest::newRow("the same on a dark theme")
            << code(block, QColor(220, 220, 210), QColor(30, 30, 36)) << as_written;

        const QStringList terminal{"$ git log --oneline -2", "3f2a1c9 fix: std::optional use",
                                   "-rw-r--r-- 1 me me 42 app.js"};
        // Noto's monospace brace is a bar with a point of a pixel or two: at 14 px the reader
        // gives it to the blank or takes it for a bracket, at 15 px it reads it.
        const QStringList object{"{", "  \"name\": \"示例\",", "  \"version\": \"1.4.2\",",
                                 "  \"private\": true", "}"};
        const QStringList english{"{", "  \"name\": \"example\",", "  \"private\": true",
                                  "  \"count\": 42", "}"};
        // The size goes into the row name as well, which keeps the two names distinct. Both lists
        // have five lines, with baselines from 22 to 102, to fit the fixed height of 116; a longer
        // list needs a taller picture.
        for (const auto& [px, lines] : {std::pair{14, english}, std::pair{15, object}}) {
            QList<Drawn> json;
            for (int i = 0; i < lines.size(); ++i)
                json << Drawn{12, 22 + 20 * i, lines.at(i)};
            QTest::addRow("a JSON object opened by a lone brace, %d px", px)
                << drawn(QSize(240, 116), QStringLiteral("Noto Sans Mono CJK SC"), px, json)
                << lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }

        // The empty entries put "import sys" at baseline 24 and "def main():" at 90. That gap of
        // three steps has to come back as exactly two blank lines.
        const QStringList python{"import sys",          "", "", "def main():",
                                 "    return 0",        "", "", "if __name__ == \"__main__\":",
                                 "    sys.exit(main())"};
        QTest::newRow("a Python file keeps its blank lines, underscores and indentation")
            << code(python, QColor(20, 20, 20), Qt::white)
            << python.join(QLatin1Char('\n')) + QLatin1Char('\n');

        const QString cjk = QStringLiteral("Noto Sans CJK SC");
        // Labels differ in length while all values start at x = 110, so the blank between them
        // varies from row to row; each must still become one tab.
        const QList<std::pair<QString, QString>> properties{
            {"文件类型：", "Microsoft Word 文档"},
            {"位置：", "D:\\工作\\2026"},
            {"大小：", "1.25 MB (1,312,768 字节)"},
            {"修改时间：", "2026年12月17日，9:45:10"}};
        QList<Drawn> dialog;
        QString rows;
        for (int i = 0; i < properties.size(); ++i) {
            dialog << Drawn{12, 28 + 26 * i, properties.at(i).first}
                   << Drawn{110, 28 + 26 * i, properties.at(i).second};
            rows += properties.at(i).first + QLatin1Char('\t') + properties.at(i).second +
                    QLatin1Char('\n');
        }
        QTest::newRow("a property dialog: each label with its value")
            << drawn(QSize(420, 130), cjk, 14, dialog) << rows;

        // The messages at x = 290 and 380 have no neighbour at their own height, so they are lines
        // in order of y, not a second column as in the first row.
        QTest::newRow("a chat read top to bottom")
            << drawn(QSize(460, 150), cjk, 14,
                     {{12, 24, QStringLiteral("张伟")},
                      {12, 46, QStringLiteral("下午的评审改到四点了")},
                      {290, 78, QStringLiteral("好的，我通知大家")},
                      {12, 110, QStringLiteral("记得带上新版原型")},
                      {380, 140, QStringLiteral("收到")}})
            << QStringLiteral(
                   "张伟\n下午的评审改到四点了\n好的，我通知大家\n记得带上新版原型\n收到\n");

        // The comparison is exact, so one stray space inside 125, 100080 or 31 fails the row.
        QTest::newRow("numbers with a 1 stay whole")
            << drawn(QSize(520, 40), cjk, 14,
                     {{10, 26,
                       QStringLiteral("缩放比例：125%，邮编：100080，时间12月1日至12月31日")}})
            << QStringLiteral("缩放比例：125%，邮编：100080，时间12月1日至12月31日\n");

        QTest::newRow("a terminal keeps its tokens whole")
            << code(terminal, QColor(200, 200, 200), Qt::black)
            << terminal.join(QLatin1Char('\n')) + QLatin1Char('\n');

        // Spaces are expected between the Latin words and also at both borders with the Chinese
        // characters.
        QTest::newRow("a mixed line keeps its Latin spaces")
            << drawn(QSize(460, 40), sans, 16,
                     {{10, 26, QStringLiteral("打开 Open the file, then save it 保存")}})
            << QStringLiteral("打开 Open the file, then save it 保存\n");

        // Chinese faces set an ellipsis at mid-height, which the reader gives as dots and
        // middle dots; full stops stand on the baseline, a name's middle dot alone.
        QTest::newRow("ellipses, full stops and a middle dot")
            << drawn(QSize(360, 130), cjk, 15,
                     {{10, 24, QStringLiteral("另存为…")},
                      {10, 52, QStringLiteral("正在加载……")},
                      {10, 80, QStringLiteral("例如：苹果、香蕉...")},
                      {10, 108, QStringLiteral("艾萨克·牛顿")}})
            << QStringLiteral("另存为…\n正在加载……\n例如：苹果、香蕉...\n艾萨克·牛顿\n");

        // Drawn raised as a page sets a superscript: a smaller digit above the baseline.
        const QString base = QStringLiteral("E = mc");
        QImage raised = drawn(QSize(300, 44), sans, 18, {{10, 30, base}});
        {
            // Must match the family and size `base` was drawn with, since its advance tells where
            // the digit goes. Measure first, then shrink the font to 11 for the digit.
            QFont font(sans);
            font.setPixelSize(18);
            const int right = 10 + QFontMetrics(font).horizontalAdvance(base) + 1;
            QPainter painter(&raised);
            font.setPixelSize(11);
            painter.setFont(font);
            painter.setPen(QColor(20, 20, 20));
            // Baseline 21 is nine pixels above the 30 of the base text, and `right` leaves one
            // pixel after the "c", so no space is expected before the superscript.
            painter.drawText(right, 21, QStringLiteral("2"));
        }
        QTest::newRow("a raised digit is a superscript") << raised << QStringLiteral("E = mc²\n");
    }

    void read_as_laid_out() {
        QFETCH(QImage, picture);
        QFETCH(QString, text);
        // Set KDUMP to any value, even an empty one, to keep each picture; "two columns" goes to
        // /tmp/dump_two_columns.png. Saving comes before recognition, so a failing row leaves its
        // picture too. Row names become file names, so keep slashes out of them.
        if (qEnvironmentVariableIsSet("KDUMP"))
            picture.save(QStringLiteral("/tmp/dump_%1.png")
                             .arg(QTest::currentDataTag())
                             .replace(QLatin1Char(' '), QLatin1Char('_')));
        // Built anew for each row, so no engine object is carried from one layout to the next.
        PpOcr engine(m_files);
        OcrControl control;
        const LocalOcrResult result = engine.recognise(picture, control);
        // A failed check returns from the slot here, printing the engine's error, so the
        // dereference below is reached only when there is a text.
        QVERIFY2(result.text, qPrintable(result.error));
        QCOMPARE(*result.text, text);
    }

    // What the reader made of a lone mark, against what its ink shows.
    void brace_told_by_its_point_data() {
        // `mark` is what gets drawn, `read` is the reading handed in as if the reader had given
        // it, and `expected` is what must come out once the ink has been looked at.
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("px");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("expected");
        const QString noto = QStringLiteral("Noto Sans Mono CJK SC");
        const QString dejavu = QStringLiteral("DejaVu Sans Mono");
        QTest::newRow("opening brace read as a full-width bracket") << noto << 14 << "{"
                                                                    << "［"
                                                                    << "{";
        QTest::newRow("opening brace read as a bracket") << noto << 14 << "{"
                                                         << "["
                                                         << "{";
        QTest::newRow("closing brace read as a bracket") << noto << 14 << "}"
                                                         << "]"
                                                         << "}";
        // The counterpart of the rows above: the same reading with a real bracket in the ink must
        // not turn into a brace.
        QTest::newRow("a bracket stays") << noto << 14 << "["
                                         << "["
                                         << "[";
        QTest::newRow("a closing bracket stays") << noto << 14 << "]"
                                                 << "]"
                                                 << "]";
        // The ink holds a plain bracket, yet the full-width reading is expected back: a reading
        // that is kept is returned as it came, not swapped for the drawn character.
        QTest::newRow("a full-width bracket stays") << noto << 14 << "["
                                                    << "［"
                                                    << "［";
        QTest::newRow("another font's brace") << dejavu << 15 << "{"
                                              << "["
                                              << "{";
        QTest::newRow("another font's bracket") << dejavu << 15 << "["
                                                << "["
                                                << "[";
        // A brace is drawn, but the reading is not a bracket, so it must come back unchanged
        // whatever the ink shows.
        QTest::newRow("a letter is left alone") << noto << 14 << "{"
                                                << "l"
                                                << "l";
        QTest::newRow("large brace") << dejavu << 28 << "}"
                                     << "］"
                                     << "}";
    }

    // All measures follow from px in whole numbers: 14 gives a picture of 28 by 21 with the mark
    // at x = 7 on baseline 15.
    void brace_told_by_its_point() {
        QFETCH(QString, family);
        QFETCH(int, px);
        QFETCH(QString, mark);
        QFETCH(QString, read);
        QFETCH(QString, expected);
        // Boxed as the finder boxes a lone mark: a line's height, room on either side.
        const QImage picture =
            drawn(QSize(px * 2, px * 3 / 2), family, px, {{px / 2, px * 11 / 10, mark}});
        // The box passed is the whole picture, so the function has to find the ink among the blank
        // around it.
        QCOMPARE(brace_by_shape(engine_rgb(picture), picture.rect(), read), expected);
    }

  private:
    // Filled once in `initTestCase`, then read for every row of `read_as_laid_out`.
    PpOcrFiles m_files;
};

// Supplies main() with the application object that Qt needs before fonts can be used. The moc
// include below is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(OcrLayoutsTest)
#include "test_ocr_layouts.moc"

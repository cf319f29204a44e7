// Telling the writing of a page's lines, and making another reader's lines read as the models'
// reader gives them.

#include "ocr/scripts.h"

#include <QtTest>

using namespace kestrune;

namespace {

// The two readers' readings of a line from a table's notation: each character with its score,
// "圖.95" for the models' reader, "回98" (_: a space) for Tesseract.
struct Readings {
    // One entry per character with a score from 0 to 1, while `confidence` below runs from 0 to
    // 100.
    std::vector<ScoredChar> models;
    // Has as many characters as `confidence` has values, and the two are matched by index.
    QString other;
    std::vector<float> confidence;
};

// The first character of each piece is the character read, the rest its number: "圖.95" gives 圖
// with 0.95, and "097" gives the figure 0 with 97. Pieces must be separated by exactly one space,
// since an empty piece has no front().
Readings readings(const QString& models, const QString& other) {
    Readings r;
    for (const QString& c : models.split(QLatin1Char(' ')))
        r.models.push_back({c.front(), c.mid(1).toFloat()});
    for (const QString& c : other.split(QLatin1Char(' '))) {
        // The space already separates the pieces, so a space that was read has to be written as
        // "_": "_90" is a gap read with confidence 90.
        r.other += c.front() == QLatin1Char('_') ? QChar(QLatin1Char(' ')) : c.front();
        r.confidence.push_back(c.mid(1).toFloat());
    }
    return r;
}

// A line box of a page as the simplified reader read it, from a table's notation:
// "width:text@certainty", 20 pixels high, each character placed a line's height from the one
// before from the box's left (a "_" holds a place where it placed none); "*" for the width of
// the characters' places.
struct Page {
    // Parallel to `confidence`: the same index means the same line.
    std::vector<ReadBox> level;
    std::vector<double> confidence;
};

// Cuts each line at its first colon, so the text may hold further colons, and then at the "@",
// which the text itself may not contain. "60:@0" is thus a box 60 wide with no characters and
// certainty 0.
Page page_of(const QStringList& lines) {
    Page page;
    int y = 0;
    for (const QString& line : lines) {
        const QString width = line.section(QLatin1Char(':'), 0, 0);
        const QString rest = line.section(QLatin1Char(':'), 1);
        const QString read = rest.section(QLatin1Char('@'), 0, 0);
        ReadBox box;
        // With "*" the width follows from the places, counting those marked "_": 17 places make a
        // box 340 wide.
        box.rect =
            QRect(0, y, width == QLatin1String("*") ? 20 * int(read.size()) : width.toInt(), 20);
        // The index moves on over a "_", so the hole stays in the positions. In
        // "容量1.25MB(1,3___)。" the 3 is at 230 and the closing bracket at 310, where neighbours
        // would be 20 apart.
        for (qsizetype i = 0; i < read.size(); ++i) {
            if (read[i] != QLatin1Char('_'))
                box.chars.push_back(
                    {QString(read[i]), box.rect.left() + 10.0 + 20.0 * double(i), 1});
        }
        // Without the place holders the text agrees with `chars`, so a hole can be seen from the
        // positions but not from the text.
        box.text = QString(read).remove(QLatin1Char('_'));
        page.level.push_back(box);
        page.confidence.push_back(rest.section(QLatin1Char('@'), 1).toDouble());
        // Boxes 20 high at steps of 30 leave 10 pixels between the lines, so they don't overlap.
        y += 30;
    }
    return page;
}

}  // namespace

// Each test but the last is driven by the function of the same name ending in _data, which QTest
// runs first to fetch the rows.
class ScriptsTest : public QObject {
    Q_OBJECT
  private slots:
    void writing_of_a_page_data();
    void writing_of_a_page();
    void marks_beside_cjk_data();
    void marks_beside_cjk();
    void traditional_mended_data();
    void traditional_mended();
    void traditional_the_models_passed_over_data();
    void traditional_the_models_passed_over();
    void traditional_characters_read_twice_data();
    void traditional_characters_read_twice();
    void japanese_mended_data();
    void japanese_mended();
    void mark_widths_as_laid_out_data();
    void mark_widths_as_laid_out();
    void lines_asked_as_japanese_data();
    void lines_asked_as_japanese();
    void setting_words();
};

void ScriptsTest::writing_of_a_page_data() {
    QTest::addColumn<QStringList>("lines");  // as the simplified reader read them
    QTest::addColumn<int>("writing");
    QTest::newRow("simplified") << QStringList{"周末的城市图书馆比平时热闹许多", "保存 取消"}
                                << int(LocalLanguage::Simplified);
    // 热, 闹 and 参 are simplified forms, but 圖, 書 and 館 are not, and a few of these must be enough
    // against the mixture.
    QTest::newRow("traditional, half of it read in simplified forms")
        << QStringList{"末的城市圖書館比平時熱闹許多，不少家長带著孩子來参加"}
        << int(LocalLanguage::Traditional);
    // The counterpart to the row above: two traditional characters among many simplified ones must
    // not turn the page.
    QTest::newRow("a simplified page naming 臺灣 stays simplified")
        << QStringList{"本周我们去臺灣旅行，参观了很多博物馆和图书馆，天气很好，大家都很开心。"}
        << int(LocalLanguage::Simplified);
    QTest::newRow("kana among the characters")
        << QStringList{"変更内容を保存しますか", "キャンセル"} << int(LocalLanguage::Japanese);
    // The single kana is a misreading in a long Chinese line, so kana have to be weighed against
    // the amount of text.
    QTest::newRow("one の in Chinese text is no Japanese")
        << QStringList{"这是我们的の新产品介绍页面，欢迎大家试用并提出意见和建议"}
        << int(LocalLanguage::Simplified);
    // Neither Chinese characters nor kana give a hint here, and Simplified is the fallback.
    QTest::newRow("English only") << QStringList{"Save changes?", "OK Cancel"}
                                  << int(LocalLanguage::Simplified);
}

void ScriptsTest::writing_of_a_page() {
    QFETCH(QStringList, lines);
    QFETCH(int, writing);
    QCOMPARE(int(writing_of(lines)), writing);
}

// The marks become full-width when they belong to CJK text and stay as they are in Latin text and
// in numbers.
void ScriptsTest::marks_beside_cjk_data() {
    QTest::addColumn<QString>("line");  // as Tesseract gives it
    QTest::addColumn<QString>("tidy");
    // The space after the comma goes too, as the full-width comma brings its own room.
    QTest::newRow("commas and a full stop") << "週末的城市, 不少家長來參加."
                                            << "週末的城市，不少家長來參加。";
    // What stands directly before the mark is a bracket, and before that a Latin letter, yet the
    // line counts as CJK text.
    QTest::newRow("a question after a closing bracket") << "儲存到「預算表.xlsx」?"
                                                        << "儲存到「預算表.xlsx」？";
    // The closing bracket follows a Latin S but must match the opening one, which follows 存.
    QTest::newRow("brackets around a Latin letter") << "儲存(S)"
                                                    << "儲存（S）";
    QTest::newRow("a sentence's comma after a Latin word") << "支援 macOS,"
                                                           << "支援 macOS，";
    QTest::newRow("Latin text keeps its marks") << "version 2.4, build 7 (beta)"
                                                << "version 2.4, build 7 (beta)";
    // The spaces stay as well: they stand between a character and a figure, unlike those in the
    // next row, which stand between two characters.
    QTest::newRow("a decimal point between figures") << "價格 3.14 元"
                                                     << "價格 3.14 元";
    QTest::newRow("spaces between characters go") << "設 定 を 確 認"
                                                  << "設定を確認";
}

void ScriptsTest::marks_beside_cjk() {
    QFETCH(QString, line);
    QFETCH(QString, tidy);
    QCOMPARE(with_cjk_marks(line), tidy);
}

// The rows pin down which reader wins where the two disagree and what happens to a character that
// only one of them has. The scales differ: .95 from the models compares with 95 from Tesseract.
void ScriptsTest::traditional_mended_data() {
    QTest::addColumn<QString>("models");  // each character with its score: "圖.95"
    QTest::addColumn<QString>("other");  // each character with its confidence: "回98" (_: a space)
    QTest::addColumn<QString>("merged");
    // 回 has the higher number, 98 against .95, so certainty alone would choose the wrong
    // character.
    QTest::newRow("a character only traditional text uses wins") << "城1 市1 圖.95 書.8"
                                                                 << "城100 市99 回98 書95"
                                                                 << "城市圖書";
    // 热 at .98 loses to 熱 at 97: being a simplified form counts against it even when it is the
    // more certain.
    QTest::newRow("a simplified form loses to the traditional one") << "熱.98 闹.69"
                                                                    << "熱97 鬧95"
                                                                    << "熱鬧";
    // Together with the next row this brackets the confidence a traditional character needs
    // against a sure .99: 87 is too little for 農, 98 is enough for 陸.
    QTest::newRow("a sure character against a doubtful traditional one") << "清.99 晨.99"
                                                                         << "清98 農87"
                                                                         << "清晨";
    QTest::newRow("a sure character against a sure traditional one") << "登.99 陵.99"
                                                                     << "登99 陸98"
                                                                     << "登陸";
    QTest::newRow("otherwise the more certain") << "借1 還1"
                                                << "倍96 還86"
                                                << "借還";
    // 週 has no partner in the models' reading and is kept, so the result can be longer than what
    // the models read.
    QTest::newRow("a character the models' reader lacks stays") << "末.99 的1"
                                                                << "週99 末100 的100"
                                                                << "週末的";
    // The opposite of the row above: 說 was read by the models alone and is dropped, even at .9.
    QTest::newRow("one Tesseract missed stays missed") << "說.9 ，1"
                                                       << "，99"
                                                       << "，";
    // The O wins at .5 over a figure 0 at 97, so certainty plays no part for letters and figures.
    QTest::newRow("letters and figures are the models' reader's") << "l.6 +1 O.5 。1"
                                                                  << "l90 +99 097 。99"
                                                                  << "l+O。";
    // Tesseract has two letters where the models have four, so a merge letter by letter would lose
    // some. The word is taken over as a whole.
    QTest::newRow("a word only the models read whole") << "表1 .1 x.9 l.9 s1 x1 」1"
                                                       << "表99 .99 s90 g90 」99"
                                                       << "表.xlsx」";
    // Neither the α nor the gap survives. The letters after it still come from the models.
    QTest::newRow("a letter Tesseract took for a gap") << "表1 .1 α.5 l.9 s1 x1"
                                                       << "表99 .99 _90 s90 g90"
                                                       << "表.lsx";
    // The two commas have to be paired despite their widths. Otherwise ， could be paired with 並,
    // which would then be weighed against it instead of being kept as Tesseract's own.
    QTest::newRow("a comma read in the other width is the same comma, not 並")
        << "出.99 ，.99 留.99"
        << "出99 ,98 並98 留99"
        << "出,並留";
    // 口 is dropped at the start of a line even at 98. The next row keeps it at 95 after another
    // character.
    QTest::newRow("an empty checkbox before a label, read as 口") << "最.99 小.99"
                                                                  << "口98 最99 小99"
                                                                  << "最小";
    QTest::newRow("a 口 within the line stays") << "出1 .99"
                                                << "出99 口95 。99"
                                                << "出口。";
    // An exception to the rule for characters that Tesseract missed: the backslash stays although
    // the models alone read it.
    QTest::newRow("a path's separator between two folders' names") << "作1 \\.9 專1"
                                                                   << "作99 專99"
                                                                   << "作\\專";
    // The exception on the other side: a Chinese character that only Tesseract saw is kept, a
    // Latin letter is not.
    QTest::newRow("a letter only Tesseract saw goes") << "A1 B1 圖1"
                                                      << "A99 q99 B99 圖99"
                                                      << "AB圖";
}

// Calls the merge without the set of characters the models' reader knows. The next test supplies
// that set.
void ScriptsTest::traditional_mended() {
    QFETCH(QString, models);
    QFETCH(QString, other);
    QFETCH(QString, merged);
    const Readings r = readings(models, other);
    QCOMPARE(merged_traditional(r.models, r.other, r.confidence), merged);
}

// The models' reader sure of 借 (0.99) where Tesseract reads 們 (0.94).
void ScriptsTest::traditional_the_models_passed_over_data() {
    // Both rows use the same readings, so the set alone decides. If the models' reader knows 們 and
    // still chose 借, its choice stands. If it lacks 們, its 借 at .99 says nothing against 們 at 94.
    QTest::addColumn<QString>("known");  // the characters the models' reader can give
    QTest::addColumn<QString>("merged");
    QTest::newRow("it knows 們 and passed it over") << "自助借還們"
                                                    << "自助借還";
    QTest::newRow("it lacks 們: the traditional one wins") << "自助借還"
                                                           << "自助們還";
}

void ScriptsTest::traditional_the_models_passed_over() {
    QFETCH(QString, known);
    QFETCH(QString, merged);
    const Readings r = readings("自.99 助.99 借.99 還.96", "自98 助98 們94 還92");
    // The string is taken apart into a set of its characters, so their order and any repeats don't
    // matter.
    const QSet<QChar> set(known.begin(), known.end());
    QCOMPARE(merged_traditional(r.models, r.other, r.confidence, set), merged);
}

// The models' reader placed 處處聞啼 and 鳥 a pitch of 20 apart, and what stands between them
// is Tesseract's alone.
void ScriptsTest::traditional_characters_read_twice_data() {
    // The distance from 啼 at 70 gives the room: 90 is one pitch away and leaves none, 110 leaves
    // one place and 130 leaves two.
    QTest::addColumn<double>("bird");  // where the models placed 鳥
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("merged");
    QTest::newRow("鳥 read as 人鳥: no room for 人") << 90.0 << "處99 處99 聞99 啼99 人85 鳥99"
                                                     << "處處聞啼鳥";
    // 人 at 85 and 入 at 99 compete for the single place at 90, and the higher confidence takes it.
    QTest::newRow("room for one: the surer stays") << 110.0 << "處99 處99 聞99 啼99 人85 入99 鳥99"
                                                   << "處處聞啼入鳥";
    QTest::newRow("room for both") << 130.0 << "處99 處99 聞99 啼99 人85 入99 鳥99"
                                   << "處處聞啼人入鳥";
}

void ScriptsTest::traditional_characters_read_twice() {
    QFETCH(double, bird);
    QFETCH(QString, other);
    QFETCH(QString, merged);
    const Readings r = readings("處.99 處.99 聞.99 啼.99 鳥.99", other);
    std::vector<ScoredChar> models = r.models;
    // One place for each of the five characters read above. The loop runs over the models'
    // characters, so a longer reading needs more places here.
    const double places[] = {10, 30, 50, 70, bird};
    for (size_t i = 0; i < models.size(); ++i)
        models[i].x = places[i];
    QCOMPARE(merged_traditional(models, r.other, r.confidence), merged);
}

// Which lines are worth a second reading as Japanese: those with too little text for their width,
// with a hole between characters, or with a low certainty.
void ScriptsTest::lines_asked_as_japanese_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("asked");  // the lines' numbers, in the order asked
    // 23 characters fill a box 460 wide at .99, so the line gives no reason to be asked. In the
    // rows below it is the sound neighbour with number 0.
    const QString sure = QStringLiteral("*:东京都内的美术馆今月から夜间の特别展示が始まり@0.99");
    QTest::newRow("a sentence read surely: none") << QStringList{sure} << "";
    QTest::newRow("a sentence doubted")
        << QStringList{sure, "*:东京都内的美术馆今月から夜间の特别展示が始まり@0.9"} << "1";
    // 60 pixels are three times the line's height, so text is missing. The row with 30 has room
    // for a mark or two and is left alone.
    QTest::newRow("a label read as nothing") << QStringList{sure, "60:@0"} << "1";
    QTest::newRow("a sentence read as a mark alone") << QStringList{sure, "260:？@0.94"} << "1";
    // The box holds 20 places and two characters were read, so the line is asked in spite of its
    // .99.
    QTest::newRow("a sentence read as a few sure characters")
        << QStringList{sure, "400:接。@0.99"} << "1";
    // Width and certainty give nothing away here, but three places in a row are empty inside the
    // brackets. The next row fills them and is not asked.
    QTest::newRow("ink where it placed no character, among figures")
        << QStringList{sure, "*:容量1.25MB(1,3___)。@0.99"} << "1";
    QTest::newRow("the same line read whole")
        << QStringList{sure, "*:容量1.25MB(1,3123)。@0.99"} << "";
    QTest::newRow("what it left out before what it doubted, two at most")
        << QStringList{"*:东京都内的美术馆今月から夜间の特别展示が始まり@0.9", "60:@0",
                       "*:东京都内的美术馆今月から夜间の@0.9"}
        << "1 0";
    QTest::newRow("a box of a mark or two is not asked") << QStringList{sure, "30:@0"} << "";
    // No full sentence is on this page, so short items have to be judged by themselves: .8 is
    // doubted, .99 is not.
    QTest::newRow("a menu's short items doubted")
        << QStringList{"*:開く@0.8", "*:閉じる@0.99"} << "0";
}

void ScriptsTest::lines_asked_as_japanese() {
    QFETCH(QStringList, lines);
    QFETCH(QString, asked);
    const Page page = page_of(lines);
    bool short_lines = false;
    QStringList got;
    // The numbers are joined in the order returned, without sorting, because the order in which
    // lines are asked is part of what is tested.
    for (const size_t i : doubtful_lines(page.level, page.confidence, false, &short_lines))
        got << QString::number(i);
    QCOMPARE(got.join(QLatin1Char(' ')), asked);
}

// Differs from the traditional merge in that kana and the case of letters follow Tesseract.
void ScriptsTest::japanese_mended_data() {
    QTest::addColumn<QString>("models");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("merged");
    // 邊 at 53 is far too doubtful to replace 存 at .99, although the two readers disagree.
    QTest::newRow("a character the models are sure of and Tesseract doubts") << "保.99 存.99"
                                                                             << "保79 邊53"
                                                                             << "保存";
    // 别 and 別 are equally certain at .99 and 99, so the form decides, and the Japanese one wins.
    QTest::newRow("a simplified form against a sure Japanese one") << "特.99 别.99"
                                                                   << "特99 別99"
                                                                   << "特別";
    // か and ら stand between two characters both readers have, and are put in at that place.
    QTest::newRow("kana only Tesseract saw") << "月.99 夜.99"
                                             << "月99 か99 ら99 夜97"
                                             << "月から夜";
    QTest::newRow("what only the models saw goes") << "保.99 存.99 乙.7"
                                                   << "保99 存99"
                                                   << "保存";
    // ノ at 60 is kept against の at .99, so between two kana the models' higher certainty doesn't
    // count.
    QTest::newRow("a kana the models give stays Tesseract's") << "の.99"
                                                              << "ノ60"
                                                              << "ノ";
    // The colon wins at .5 against an i at 91, while the kana that the models lack come from
    // Tesseract.
    QTest::newRow("a path's marks are the models' reader's")
        << "C.5 :.5 \\.9 文.8"
        << "C99 i91 ユ85 ー99 ザ99 ー99 文87 書99"
        << "C:ユーザー文書";
    // The S at 97 replaces the s at .8. In the traditional merge a letter follows the models'
    // reader instead.
    QTest::newRow("between two letters Tesseract's case") << "O.9 s.8"
                                                          << "O99 S97"
                                                          << "OS";
    QTest::newRow("an empty checkbox before a label") << "更.99 新.99"
                                                      << "口97 更99 新99"
                                                      << "更新";
    // The models are surer of the character 口, .99 against 70 for the kana ロ, but 口 looks just
    // like it, so their certainty is no argument here.
    QTest::newRow("a kana that looks like a character the models know") << "メ.9 口.99 ン.9"
                                                                        << "メ95 ロ70 ン95"
                                                                        << "メロン";
}

// Wide or narrow is taken from `laid_out`, everything else from `line`.
void ScriptsTest::mark_widths_as_laid_out_data() {
    QTest::addColumn<QString>("laid_out");  // the models' reading
    QTest::addColumn<QString>("line");      // the other reader's, tidied
    QTest::addColumn<QString>("result");
    // The space before the bracket in the models' reading is not taken over, just the width of the
    // brackets.
    QTest::newRow("brackets the models measured narrow") << "文件 (.docx)"
                                                         << "文件（.docx）"
                                                         << "文件(.docx)";
    QTest::newRow("a colon the models measured wide") << "類型：Word"
                                                      << "類型:Word"
                                                      << "類型：Word";
    // An exception: the models have a narrow comma here, and the wide one at the end of the line
    // stays all the same.
    QTest::newRow("a sentence's comma stays the other reader's") << "支援 macOS,"
                                                                 << "支援macOS，"
                                                                 << "支援macOS，";
    // With no bracket in the models' reading there is no width to copy, so the line comes back
    // unchanged.
    QTest::newRow("only where the models read the mark") << "文件 .docx"
                                                         << "文件（.docx）"
                                                         << "文件（.docx）";
}

void ScriptsTest::mark_widths_as_laid_out() {
    QFETCH(QString, laid_out);
    QFETCH(QString, line);
    QFETCH(QString, result);
    QCOMPARE(with_mark_widths_of(laid_out, line), result);
}

// Like its traditional counterpart, but with merged_japanese and without positions for the
// characters.
void ScriptsTest::japanese_mended() {
    QFETCH(QString, models);
    QFETCH(QString, other);
    QFETCH(QString, merged);
    const Readings r = readings(models, other);
    QCOMPARE(merged_japanese(r.models, r.other, r.confidence), merged);
}

// Every writing listed must survive the way to its settings word and back, so a saved choice is
// read as the same one.
void ScriptsTest::setting_words() {
    for (const LocalLanguage writing : {LocalLanguage::Auto, LocalLanguage::Simplified,
                                        LocalLanguage::Traditional, LocalLanguage::Japanese})
        QCOMPARE(local_language_from(local_language_word(writing)), writing);
    // Spaces around the word and the case of its letters don't matter, as in a settings file
    // edited by hand.
    QCOMPARE(local_language_from(QStringLiteral(" ZH-hant ")), LocalLanguage::Traditional);
    // "zh" alone doesn't say which of the two Chinese writings is meant, so there is no value
    // rather than a default.
    QVERIFY(!local_language_from(QStringLiteral("zh")).has_value());
    QVERIFY(!local_language_from(QString()).has_value());
}

QTEST_MAIN(ScriptsTest)
#include "test_scripts.moc"

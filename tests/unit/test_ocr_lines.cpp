#include "ocr/line_finder.h"
#include "ocr/line_reader.h"
#include "ocr/look_alikes.h"
#include "ocr/orientation.h"
#include "ocr/picture.h"
#include "support/exif_jpeg.h"

#include <QBuffer>
#include <QPainter>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Scores for a sequence of classes, one step each: the named class scores `peak`, the others
// share the rest.
std::vector<float> steps_of(const std::vector<int>& classes, int count, float peak = 0.9F) {
    std::vector<float> scores(classes.size() * size_t(count), (1.0F - peak) / float(count - 1));
    for (size_t t = 0; t < classes.size(); ++t)
        scores[t * size_t(count) + size_t(classes[t])] = peak;
    return scores;
}

QString rect_text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A white picture with dark rectangles of ink.
QImage picture_with_ink(QSize size, const QList<QRect>& ink) {
    QImage rgb(size, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    QPainter painter(&rgb);
    for (const QRect& r : ink)
        painter.fillRect(r, QColor(20, 20, 20));
    return rgb;
}

}  // namespace

class OcrLinesTest : public QObject {
    Q_OBJECT
  private slots:
    void decodes_the_reader_output_data();
    void decodes_the_reader_output();
    void blanks_of_a_line();
    void runner_up_of_each_character();
    void space_weighed_before_each_character();
    void look_alikes_settled_data();
    void look_alikes_settled();
    void latin_letters_for_greek_ones_data();
    void latin_letters_for_greek_ones();
    void finder_input_size_data();
    void finder_input_size();
    void finder_tiles_data();
    void finder_tiles();
    void boxes_from_the_score_map_data();
    void boxes_from_the_score_map();
    void region_angle_from_the_score_map_data();
    void region_angle_from_the_score_map();
    void angle_of_a_page_data();
    void angle_of_a_page();
    void lines_running_apart_data();
    void lines_running_apart();
    void pictures_turned();
    void every_format_as_8_bit_rgb_data();
    void every_format_as_8_bit_rgb();
    void margin_repeats_the_edge();
    void ground_beside_a_box_data();
    void ground_beside_a_box();
    void ink_above_and_below_a_box_data();
    void ink_above_and_below_a_box();
    void photos_turned_as_their_tag_says_data();
    void photos_turned_as_their_tag_says();
    void pictures_over_100_megapixels_refused();
    void boxes_joined_over_marks_data();
    void boxes_joined_over_marks();
    void tensor_planes_in_blue_green_red_order();
};

void OcrLinesTest::decodes_the_reader_output_data() {
    QTest::addColumn<QList<int>>("classes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");  // first-last of each character
    // Dictionary: 1 文, 2 字, 3 "(", 4 A; 5 is the space after the dictionary; 0 the blank.
    QTest::newRow("blanks and repeats fold")
        << QList<int>{0, 1, 1, 0, 2, 2, 2, 0} << QStringLiteral("文字") << "1-2 4-6";
    QTest::newRow("a blank separates a doubled character")
        << QList<int>{1, 0, 1} << QStringLiteral("文文") << "0-0 2-2";
    QTest::newRow("the class after the dictionary is a space")
        << QList<int>{4, 5, 4} << QStringLiteral("A A") << "0-0 1-1 2-2";
    QTest::newRow("only blanks") << QList<int>{0, 0, 0} << QString() << "";
}

void OcrLinesTest::decodes_the_reader_output() {
    QFETCH(QList<int>, classes);
    QFETCH(QString, text);
    QFETCH(QString, steps);
    const QStringList dictionary{QStringLiteral("文"), QStringLiteral("字"), QStringLiteral("("),
                                 QStringLiteral("A")};
    const int count = int(dictionary.size()) + 2;
    const std::vector<float> scores = steps_of({classes.begin(), classes.end()}, count);
    float confidence = -1;
    std::vector<DecodedChar> chars;
    QCOMPARE(
        decode_line(scores.data(), int(classes.size()), count, dictionary, &confidence, &chars),
        text);
    QCOMPARE(confidence, text.isEmpty() ? 0.0F : 0.9F);
    QStringList read;
    for (const DecodedChar& c : chars)
        read << QStringLiteral("%1-%2").arg(c.first).arg(c.last);
    QCOMPARE(read.join(QLatin1Char(' ')), steps);
}

// With each character comes what the reader scored next at its surest step.
void OcrLinesTest::runner_up_of_each_character() {
    const QStringList dictionary{QStringLiteral("0"), QStringLiteral("O"), QStringLiteral("o")};
    const int count = int(dictionary.size()) + 2;
    // Two steps of one character, the second surer (its runner-up counts), then another.
    const std::vector<float> scores{0.1F, 0.5F, 0.1F, 0.3F,  0.0F,  //
                                    0.0F, 0.7F, 0.1F, 0.2F,  0.0F,  //
                                    0.0F, 0.1F, 0.8F, 0.05F, 0.05F};
    float confidence = 0;
    std::vector<DecodedChar> chars;
    QCOMPARE(decode_line(scores.data(), 3, count, dictionary, &confidence, &chars),
             QStringLiteral("0O"));
    QCOMPARE(chars.size(), size_t(2));
    QCOMPARE(chars[0].runner_up, QStringLiteral("o"));
    QCOMPARE(chars[0].runner_up_score, 0.2F);
    QCOMPARE(chars[1].runner_up, QStringLiteral("0"));
    QCOMPARE(chars[1].runner_up_score, 0.1F);
}

// With each character comes the reader's highest score for a space on the blank steps since
// the character before.
void OcrLinesTest::space_weighed_before_each_character() {
    const QStringList dictionary{QStringLiteral("a"), QStringLiteral("b")};
    const int count = int(dictionary.size()) + 2;              // blank, a, b, space
    const std::vector<float> scores{0.0F, 0.9F,  0.0F, 0.1F,   // a
                                    0.6F, 0.1F,  0.0F, 0.3F,   // blank, a space weighed
                                    0.8F, 0.0F,  0.0F, 0.2F,   // blank
                                    0.0F, 0.0F,  0.9F, 0.1F,   // b
                                    0.0F, 0.05F, 0.9F, 0.05F,  // b again: no blank between
                                    0.9F, 0.0F,  0.0F, 0.1F,   // blank
                                    0.0F, 0.9F,  0.0F, 0.1F};  // a
    float confidence = 0;
    std::vector<DecodedChar> chars;
    QCOMPARE(decode_line(scores.data(), 7, count, dictionary, &confidence, &chars),
             QStringLiteral("aba"));
    QCOMPARE(chars[0].space_before, 0.0F);
    QCOMPARE(chars[1].space_before, 0.3F);
    QCOMPARE(chars[2].space_before, 0.1F);
}

void OcrLinesTest::look_alikes_settled_data() {
    // A line at the reader's height: "+" and then a ring of `ring_width` (its ink 36 rows
    // tall), unless `touching`, a bar running into it. The ring was read `read` at `score`,
    // with `runner_up` next at `next`; the line was read `narrowing` narrower than drawn.
    QTest::addColumn<int>("ring_width");
    QTest::addColumn<bool>("touching");
    QTest::addColumn<double>("narrowing");
    QTest::addColumn<QString>("read");
    QTest::addColumn<float>("score");
    QTest::addColumn<QString>("runner_up");
    QTest::addColumn<float>("next");
    QTest::addColumn<QString>("settled");
    QTest::newRow("a round zero the reader doubted is an O")
        << 34 << false << 1.0 << "0" << 0.53F << "o" << 0.41F << "O";
    QTest::newRow("the same with the capital next")
        << 34 << false << 1.0 << "0" << 0.76F << "O" << 0.22F << "O";
    QTest::newRow("a narrow zero stays (a figure or a monospaced O)")
        << 24 << false << 1.0 << "0" << 0.53F << "O" << 0.41F << "0";
    QTest::newRow("round, read narrower than drawn")
        << 26 << false << 0.75 << "0" << 0.53F << "o" << 0.41F << "O";
    QTest::newRow("the reader sure of its zero")
        << 34 << false << 1.0 << "0" << 0.95F << "O" << 0.04F << "0";
    QTest::newRow("the O far behind") << 34 << false << 1.0 << "0" << 0.8F << "O" << 0.1F << "0";
    QTest::newRow("another runner-up") << 34 << false << 1.0 << "0" << 0.53F << "8" << 0.41F << "0";
    QTest::newRow("ink running into the next character: no shape to go by")
        << 34 << true << 1.0 << "0" << 0.53F << "o" << 0.41F << "0";
}

void OcrLinesTest::look_alikes_settled() {
    QFETCH(int, ring_width);
    QFETCH(bool, touching);
    QFETCH(double, narrowing);
    QFETCH(QString, read);
    QFETCH(float, score);
    QFETCH(QString, runner_up);
    QFETCH(float, next);
    QFETCH(QString, settled);
    QImage line(120, kReaderLineHeight, QImage::Format_RGB888);
    line.fill(Qt::white);
    QPainter p(&line);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(10, 22, 20, 4, Qt::black);  // the "+"
    p.fillRect(18, 14, 4, 20, Qt::black);
    p.setPen(QPen(Qt::black, 4));
    p.drawEllipse(QRectF(42, 8, ring_width - 4, 32));  // ink 6..40 high, ring_width wide
    if (touching)
        p.fillRect(40 + ring_width - 2, 10, 12, 4, Qt::black);
    p.end();
    const int ring_first = 40;
    const int ring_last = 40 + ring_width - 1;
    std::vector<DecodedChar> chars{{QStringLiteral("+"), 12, 26, 0.99F, QStringLiteral("t"), 0}};
    chars.push_back({read, ring_first + 6, ring_last - 6, score, runner_up, next});
    if (touching)
        chars.push_back({QStringLiteral("-"), ring_last + 4, ring_last + 10, 0.99F, {}, 0});
    settle_look_alikes(line, narrowing, chars);
    QCOMPARE(chars[1].text, settled);
}

void OcrLinesTest::latin_letters_for_greek_ones_data() {
    // Each character as text[score]>runner-up[score]; the second is the one asked about.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("settled");
    QTest::newRow("a doubted alpha in a file's extension")
        << ".[0.99] α[0.21]>x[0.2] l[0.52] s[0.96]"
        << "x";
    QTest::newRow("a Cyrillic letter the same") << "d[0.99] о[0.4]>o[0.35] g[0.99]"
                                                << "o";
    QTest::newRow("a Greek letter the reader is sure of") << "d[0.99] α[0.95]>a[0.04] g[0.99]"
                                                          << "α";
    QTest::newRow("one standing alone in a formula") << "=[0.99] α[0.4]>a[0.35] +[0.99]"
                                                     << "α";
    QTest::newRow("the Latin letter far behind") << "d[0.99] α[0.6]>a[0.1] g[0.99]"
                                                 << "α";
}

void OcrLinesTest::latin_letters_for_greek_ones() {
    QFETCH(QString, read);
    QFETCH(QString, settled);
    std::vector<DecodedChar> chars;
    static const QRegularExpression each(
        QStringLiteral(R"((\S)\[([0-9.]+)\](?:>(\S)\[([0-9.]+)\])?)"));
    int x = 0;
    for (const QString& item : read.split(QLatin1Char(' '))) {
        const QRegularExpressionMatch m = each.match(item);
        QVERIFY2(m.hasMatch(), qPrintable(item));
        chars.push_back({m.captured(1), x, x + 3, m.captured(2).toFloat(), m.captured(3),
                         m.captured(4).toFloat()});
        x += 8;
    }
    QImage line(x, kReaderLineHeight, QImage::Format_RGB888);
    line.fill(Qt::white);
    settle_look_alikes(line, 1.0, chars);
    QCOMPARE(chars[1].text, settled);
}

// Blanks are runs of columns without ink between the first and the last ink; the space is
// about a quarter of the height of the rows that hold ink.
void OcrLinesTest::blanks_of_a_line() {
    QImage line(60, 30, QImage::Format_RGB888);
    line.fill(Qt::white);
    QPainter p(&line);
    p.fillRect(5, 5, 10, 20, Qt::black);   // columns 5-14, rows 5-24
    p.fillRect(20, 5, 10, 20, Qt::black);  // 20-29
    p.fillRect(42, 5, 4, 20, Qt::gray);    // 42-45: grey still differs from the ground
    p.end();
    int space = 0;
    const Gaps gaps = blank_runs(line, &space);
    QCOMPARE(gaps, (Gaps{{15, 20}, {30, 42}}));
    QCOMPARE(space, 4);  // 0.22 of 20 rows

    // The same on a photo's ground, noisy by up to 50 grey levels: the blanks stay blanks and
    // the space is measured on the letters, not on the noise above and below them.
    QImage noisy = line.copy();
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x) {
            const QColor c = noisy.pixelColor(x, y);
            const int n = (x * 7 + y * 13) % 51;
            noisy.setPixelColor(
                x, y,
                QColor::fromRgb(std::max(c.red() - n, 0), std::max(c.green() - n, 0),
                                std::max(c.blue() - n, 0)));
        }
    }
    space = 0;
    QCOMPARE(blank_runs(noisy, &space), (Gaps{{15, 20}, {30, 42}}));
    QCOMPARE(space, 4);

    QImage empty(40, 20, QImage::Format_RGB888);
    empty.fill(Qt::white);
    space = -1;
    QVERIFY(blank_runs(empty, &space).empty());
    QCOMPARE(space, -1);
}

void OcrLinesTest::finder_input_size_data() {
    QTest::addColumn<QSize>("part");
    QTest::addColumn<QSize>("size");
    QTest::newRow("sides rounded up to the stride") << QSize(164, 104) << QSize(192, 128);
    QTest::newRow("a multiple stays") << QSize(3904, 96) << QSize(3904, 96);
    QTest::newRow("never below one stride") << QSize(40, 10) << QSize(64, 32);
}

void OcrLinesTest::finder_input_size() {
    QFETCH(QSize, part);
    QFETCH(QSize, size);
    QCOMPARE(detection_size(part), size);
}

// What the tiles must be, however they are tuned: the whole picture in one within the budget;
// otherwise none over it, cores that cover the picture once, and an overlap such that a line
// 100 px high (or a word 100 px wide) lies whole in the tile whose core holds its middle.
void OcrLinesTest::finder_tiles_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("a selection") << QSize(764, 164);
    QTest::newRow("a line across a 4K screen") << QSize(3904, 92);
    QTest::newRow("a strip over the budget") << QSize(20064, 84);
    QTest::newRow("a tall column") << QSize(600, 2000);
    QTest::newRow("a 1080p screen") << QSize(1984, 1144);
    QTest::newRow("a 4K screen") << QSize(3904, 2224);
    QTest::newRow("two 4K screens") << QSize(7744, 2224);
    QTest::newRow("the smallest") << QSize(32, 32);
}

void OcrLinesTest::finder_tiles() {
    QFETCH(QSize, size);
    constexpr qint64 kBudget = 1024 * 1024;
    constexpr int kLine = 100;
    const QRect picture(QPoint(0, 0), size);
    const std::vector<DetectionTile> tiles = detection_tiles(size);
    QVERIFY(!tiles.empty());
    if (qint64(size.width()) * size.height() <= kBudget) {
        QCOMPARE(tiles.size(), size_t(1));
        QCOMPARE(tiles.front().rect, picture);
        QCOMPARE(tiles.front().core, picture);
        return;
    }
    qint64 covered = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const DetectionTile& tile = tiles[i];
        QVERIFY2(qint64(tile.rect.width()) * tile.rect.height() <= kBudget,
                 qPrintable(rect_text(tile.rect)));
        QVERIFY(picture.contains(tile.rect));
        QVERIFY(tile.rect.contains(tile.core));
        covered += qint64(tile.core.width()) * tile.core.height();
        for (size_t j = i + 1; j < tiles.size(); ++j)
            QVERIFY2(!tile.core.intersects(tiles[j].core),
                     qPrintable(rect_text(tile.core) + " / " + rect_text(tiles[j].core)));
    }
    QCOMPARE(covered, qint64(size.width()) * size.height());
    // Every place a line's or a word's middle may stand, on a grid finer than any tile.
    for (int y = 0; y < size.height(); y += 7) {
        for (int x = 0; x < size.width(); x += 13) {
            const auto owner =
                std::find_if(tiles.begin(), tiles.end(),
                             [&](const DetectionTile& t) { return t.core.contains(x, y); });
            QVERIFY(owner != tiles.end());
            const QRect line = QRect(x - kLine / 2, y - kLine / 2, kLine, kLine) & picture;
            QVERIFY2(owner->rect.contains(line),
                     qPrintable(
                         QStringLiteral("%1,%2 in %3").arg(x).arg(y).arg(rect_text(owner->rect))));
        }
    }
}

void OcrLinesTest::boxes_from_the_score_map_data() {
    QTest::addColumn<QSize>("map");
    QTest::addColumn<QRectF>("region");  // of the picture the map covers
    QTest::addColumn<QRect>("core");     // where the map scores `score`; 0 elsewhere
    QTest::addColumn<float>("score");
    QTest::addColumn<QStringList>("boxes");
    const QRect picture(0, 0, 64, 32);
    // A core of 40 x 8 pixels has a contour of 39 x 7: area 273, perimeter 92, so it grows
    // by 273 * 1.5 / 92 = 4.45 on every side.
    QTest::newRow("grown by area over perimeter")
        << QSize(64, 32) << QRectF(picture) << QRect(10, 10, 40, 8) << 0.9F
        << QStringList{"5,5 50x18"};
    QTest::newRow("clipped to the picture")
        << QSize(64, 32) << QRectF(picture) << QRect(0, 20, 40, 8) << 0.9F
        << QStringList{"0,15 45x17"};
    // The map of 160 x 96 covers 164 x 104 pixels from (-32, -32): the grown core (30.55 to
    // 129.45, 30.55 to 65.45 on the map) is scaled by 164/160 and 104/96 and moved by the
    // region's origin, then clipped to the picture of 100 x 40.
    QTest::newRow("scaled and moved by the region's origin")
        << QSize(160, 96) << QRectF(-32, -32, 164, 104) << QRect(40, 40, 80, 16) << 0.9F
        << QStringList{"0,1 100x38"};
    QTest::newRow("a tile further on the picture")
        << QSize(64, 32) << QRectF(1000, 500, 64, 32) << QRect(10, 10, 40, 8) << 0.9F
        << QStringList{"1005,505 50x18"};
    QTest::newRow("a region scoring low is noise")
        << QSize(64, 32) << QRectF(picture) << QRect(10, 10, 40, 8) << 0.45F << QStringList{};
    QTest::newRow("a core one pixel high is too thin")
        << QSize(64, 32) << QRectF(picture) << QRect(10, 10, 40, 1) << 0.9F << QStringList{};
}

void OcrLinesTest::boxes_from_the_score_map() {
    QFETCH(QSize, map);
    QFETCH(QRectF, region);
    QFETCH(QRect, core);
    QFETCH(float, score);
    QFETCH(QStringList, boxes);
    std::vector<float> scores(size_t(map.width()) * size_t(map.height()), 0.0F);
    for (int y = core.top(); y <= core.bottom(); ++y) {
        for (int x = core.left(); x <= core.right(); ++x)
            scores[size_t(y) * size_t(map.width()) + size_t(x)] = score;
    }
    // The picture: 100 x 40 for the row with a margin, large enough for the others.
    const QRect bounds = region.x() < 0 ? QRect(0, 0, 100, 40) : QRect(0, 0, 4000, 4000);
    QStringList found;
    for (const TextBox& box : boxes_from_scores(scores.data(), map, region,
                                                region.x() == 0 ? QRect(0, 0, 64, 32) : bounds))
        found << rect_text(box.rect);
    QCOMPARE(found, boxes);
}

void OcrLinesTest::region_angle_from_the_score_map_data() {
    QTest::addColumn<double>("degrees");  // the stroke's, y down
    for (const double degrees : {0.0, 4.0, -12.0, 30.0, 90.0, -87.0})
        QTest::addRow("%g degrees", degrees) << degrees;
}

void OcrLinesTest::region_angle_from_the_score_map() {
    QFETCH(double, degrees);
    // A line's core 120 long and 10 high drawn turned about the middle of a 200 x 200 map.
    QImage drawn(200, 200, QImage::Format_Grayscale8);
    drawn.fill(0);
    {
        QPainter painter(&drawn);
        painter.translate(100, 100);
        painter.rotate(degrees);
        painter.fillRect(QRectF(-60, -5, 120, 10), Qt::white);
    }
    std::vector<float> scores;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x)
            scores.push_back(drawn.pixelColor(x, y).value() > 128 ? 0.9F : 0.0F);
    }
    const auto boxes = boxes_from_scores(scores.data(), QSize(200, 200), QRectF(0, 0, 200, 200),
                                         QRect(0, 0, 200, 200));
    QCOMPARE(boxes.size(), size_t(1));
    const double off = std::fmod(boxes[0].angle - degrees + 360.0 + 90.0, 180.0) - 90.0;
    QVERIFY2(std::abs(off) < 1.5, qPrintable(QString::number(boxes[0].angle)));
    QVERIFY2(boxes[0].elongation > 8 && boxes[0].elongation < 16,
             qPrintable(QString::number(boxes[0].elongation)));
}

void OcrLinesTest::angle_of_a_page_data() {
    // Boxes as "angle elongation long-side", and the angle the page's lines run at.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<double>("angle");
    QTest::newRow("level lines") << QStringList{"0 12 400", "0.4 10 380", "-0.3 8 300"} << 0.0;
    QTest::newRow("a scan tilted 5 degrees")
        << QStringList{"5.2 12 400", "4.8 10 380", "5 8 300", "0 1 20"} << 5.0;
    QTest::newRow("a page turned by a quarter, lines either side of upright")
        << QStringList{"89 12 400", "-89.5 10 380", "88.5 8 300"} << 89.5;
    QTest::newRow("a rotated label in an upright form: left as it is")
        << QStringList{"0 12 400", "0 10 380", "35 6 200", "0 8 300"} << 0.0;
    QTest::newRow("lines pointing every way")
        << QStringList{"0 12 400", "40 10 380", "-30 8 300"} << 0.0;
    QTest::newRow("characters alone say nothing") << QStringList{"30 1.2 20", "-20 1 18"} << 0.0;
    QTest::newRow("within a degree of level") << QStringList{"0.8 12 400", "0.7 10 380"} << 0.0;
    QTest::newRow("one long tilted line") << QStringList{"-7 9 500"} << -7.0;
}

void OcrLinesTest::angle_of_a_page() {
    QFETCH(QStringList, boxes);
    QFETCH(double, angle);
    std::vector<TextBox> found;
    for (const QString& box : boxes) {
        const QStringList v = box.split(QLatin1Char(' '));
        const int length = v[2].toInt();
        found.push_back({QRect(0, 0, length, std::max(1, int(length / v[1].toDouble()))), 0.9F,
                         v[0].toFloat(), v[1].toFloat()});
    }
    const double got = text_angle(found);
    QVERIFY2(std::abs(got - angle) < 0.3, qPrintable(QString::number(got)));
}

void OcrLinesTest::lines_running_apart_data() {
    // Boxes as "angle elongation length thickness" among three level lines 20 high, and which
    // of them run apart.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<bool>>("apart");
    QTest::newRow("a note on its side") << QStringList{"90 15 300 20"} << QList<bool>{true};
    QTest::newRow("a stamp at a slant") << QStringList{"-22 8 200 22"} << QList<bool>{true};
    QTest::newRow("a lone brace, as long and narrow")
        << QStringList{"90 4 24 6"} << QList<bool>{false};
    QTest::newRow("a line a few degrees off") << QStringList{"5 10 300 20"} << QList<bool>{false};
    QTest::newRow("a word alone at a slant says too little")
        << QStringList{"30 2 40 18"} << QList<bool>{false};
}

void OcrLinesTest::lines_running_apart() {
    QFETCH(QStringList, boxes);
    QFETCH(QList<bool>, apart);
    std::vector<TextBox> page;
    for (int i = 0; i < 3; ++i)
        page.push_back({QRect(10, 10 + 30 * i, 300, 20), 0.9F, 0.0F, 15.0F, 300.0F, 20.0F});
    for (const QString& box : boxes) {
        const QStringList v = box.split(QLatin1Char(' '));
        page.push_back({QRect(400, 10, 40, 200), 0.9F, v[0].toFloat(), v[1].toFloat(),
                        v[2].toFloat(), v[3].toFloat()});
    }
    const std::vector<bool> found = running_apart(page);
    QCOMPARE(QList<bool>(found.begin(), found.end()), QList<bool>({false, false, false}) + apart);
}

void OcrLinesTest::pictures_turned() {
    // A 40 x 20 picture, a red corner at its top left.
    QImage rgb(40, 20, QImage::Format_RGB888);
    rgb.fill(QColor(250, 250, 250));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            rgb.setPixelColor(x, y, Qt::red);
    }
    // A quarter turn clockwise moves pixels as they are: the corner to the top right.
    const QImage quarter = turned(rgb, 90);
    QCOMPARE(quarter.size(), QSize(20, 40));
    QCOMPARE(quarter.pixelColor(19, 0), QColor(Qt::red));
    QCOMPARE(quarter.pixelColor(0, 0), QColor(250, 250, 250));
    // Any other turn holds the whole picture, its corners filled with the ground.
    const QImage tilt = turned(rgb, 10);
    QVERIFY(tilt.width() >= 42 && tilt.height() >= 26);
    QCOMPARE(tilt.pixelColor(0, 0), QColor(250, 250, 250));
    QCOMPARE(tilt.pixelColor(tilt.width() - 1, tilt.height() - 1), QColor(250, 250, 250));
    // A box on the picture lies where the half turn puts its pixels.
    const QImage half = turned(rgb, 180);
    const std::vector<TextBox> box = turned_by_half({TextBox{QRect(0, 0, 4, 4), 1.0F}}, rgb.size());
    QCOMPARE(box[0].rect, QRect(36, 16, 4, 4));
    QCOMPARE(half.pixelColor(box[0].rect.topLeft()), QColor(Qt::red));
    QCOMPARE(half.pixelColor(box[0].rect.bottomRight()), QColor(Qt::red));
}

// A dark stroke on a ground, in the formats pictures come in: whatever the format, the engines
// see the stroke dark and the ground as a viewer shows it (transparency as white).
void OcrLinesTest::every_format_as_8_bit_rgb_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<QColor>("stroke");
    const auto stroke_on = [](QImage::Format format, QColor ground) {
        QImage picture(4, 2, format);
        picture.fill(ground);
        picture.setPixelColor(1, 0, QColor(20, 20, 20));
        picture.setPixelColor(2, 1, QColor(20, 20, 20));
        return picture;
    };
    QTest::newRow("RGB32") << stroke_on(QImage::Format_RGB32, Qt::white) << QColor(Qt::white)
                           << QColor(20, 20, 20);
    QTest::newRow("grey") << stroke_on(QImage::Format_Grayscale8, QColor(200, 200, 200))
                          << QColor(200, 200, 200) << QColor(20, 20, 20);
    QTest::newRow("16-bit grey") << stroke_on(QImage::Format_Grayscale16, QColor(200, 200, 200))
                                 << QColor(200, 200, 200) << QColor(20, 20, 20);
    QTest::newRow("16 bits a channel") << stroke_on(QImage::Format_RGBX64, QColor(230, 240, 250))
                                       << QColor(230, 240, 250) << QColor(20, 20, 20);
    QImage indexed(4, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(230, 240, 250), qRgb(20, 20, 20)});
    indexed.fill(0);
    indexed.setPixel(1, 0, 1);
    indexed.setPixel(2, 1, 1);
    QTest::newRow("indexed") << indexed << QColor(230, 240, 250) << QColor(20, 20, 20);
    // An RGBA PNG as most programs write it: transparent pixels hold black.
    QTest::newRow("transparent black ground")
        << stroke_on(QImage::Format_ARGB32, QColor(0, 0, 0, 0)) << QColor(Qt::white)
        << QColor(20, 20, 20);
    QTest::newRow("transparent white ground")
        << stroke_on(QImage::Format_ARGB32, QColor(255, 255, 255, 0)) << QColor(Qt::white)
        << QColor(20, 20, 20);
    QTest::newRow("16 bits with alpha") << stroke_on(QImage::Format_RGBA64, QColor(0, 0, 0, 0))
                                        << QColor(Qt::white) << QColor(20, 20, 20);
    QTest::newRow("half transparent ground")
        << stroke_on(QImage::Format_ARGB32, QColor(0, 0, 0, 128)) << QColor(127, 127, 127)
        << QColor(20, 20, 20);
    // White text on transparent pixels (a logo, a dark theme's export) would vanish on white.
    QImage light(4, 2, QImage::Format_ARGB32);
    light.fill(QColor(0, 0, 0, 0));
    light.setPixelColor(1, 0, QColor(235, 235, 235));
    light.setPixelColor(2, 1, QColor(235, 235, 235));
    QTest::newRow("light text on a transparent ground: over black")
        << light << QColor(Qt::black) << QColor(235, 235, 235);
}

void OcrLinesTest::every_format_as_8_bit_rgb() {
    QFETCH(QImage, picture);
    QFETCH(QColor, ground);
    QFETCH(QColor, stroke);
    const QImage rgb = engine_rgb(picture);
    QCOMPARE(rgb.format(), QImage::Format_RGB888);
    QCOMPARE(rgb.size(), picture.size());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool on_stroke = (x == 1 && y == 0) || (x == 2 && y == 1);
            const QColor want = on_stroke ? stroke : ground;
            const QColor got = rgb.pixelColor(x, y);
            QVERIFY2(std::abs(got.red() - want.red()) <= 1 &&
                         std::abs(got.green() - want.green()) <= 1 &&
                         std::abs(got.blue() - want.blue()) <= 1,
                     qPrintable(QStringLiteral("(%1,%2): %3").arg(x).arg(y).arg(got.name())));
        }
    }
}

void OcrLinesTest::margin_repeats_the_edge() {
    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.setPixelColor(0, 0, Qt::red);
    rgb.setPixelColor(1, 0, Qt::green);
    rgb.setPixelColor(0, 1, Qt::blue);
    rgb.setPixelColor(1, 1, Qt::white);
    const QImage framed = with_margin(rgb, 3);
    QCOMPARE(framed.size(), QSize(8, 8));
    QCOMPARE(framed.format(), QImage::Format_RGB888);
    QCOMPARE(framed.pixelColor(0, 0), QColor(Qt::red));  // corner: the corner pixel
    QCOMPARE(framed.pixelColor(7, 0), QColor(Qt::green));
    QCOMPARE(framed.pixelColor(0, 7), QColor(Qt::blue));
    QCOMPARE(framed.pixelColor(7, 7), QColor(Qt::white));
    QCOMPARE(framed.pixelColor(3, 3), QColor(Qt::red));    // the picture itself, moved
    QCOMPARE(framed.pixelColor(4, 0), QColor(Qt::green));  // above: the top row
    QCOMPARE(framed.pixelColor(0, 4), QColor(Qt::blue));   // left: the left column
    // Nothing to repeat: ground; no room for the result: an error, not a write through null.
    const QImage empty = with_margin(QImage(0, 0, QImage::Format_RGB888), 2, QSize(6, 4));
    QCOMPARE(empty.size(), QSize(6, 4));
    QCOMPARE(empty.pixelColor(5, 3), QColor(Qt::white));
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, with_margin(rgb, 0, QSize(1 << 20, 1 << 20)));
}

// A line's box of 100x20 at x 50, on a ground with ink (a neighbour, or a picture's edge)
// at some columns beside it: the box takes in the ground up to the ink, or a fifth of its height.
void OcrLinesTest::ground_beside_a_box_data() {
    QTest::addColumn<QList<int>>("ink");  // columns holding ink within the box's rows
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<QString>("seen");
    QTest::newRow("ground on both sides") << QList<int>{} << QColor(Qt::white) << "46,10 108x20";
    QTest::newRow("a dark theme's ground") << QList<int>{} << QColor(30, 30, 36) << "46,10 108x20";
    QTest::newRow("a neighbour close on the left")
        << QList<int>{47} << QColor(Qt::white) << "48,10 106x20";
    QTest::newRow("neighbours touching both sides")
        << QList<int>{49, 150} << QColor(Qt::white) << "50,10 100x20";
    QTest::newRow("ink beyond the reach is not looked at")
        << QList<int>{40, 160} << QColor(Qt::white) << "46,10 108x20";
}

// A box of a line at rows 20 to 39 (height 20, so up to 6 rows either way), the ink drawn
// as rectangles around it.
void OcrLinesTest::ink_above_and_below_a_box_data() {
    QTest::addColumn<QList<QRect>>("ink");
    QTest::addColumn<QString>("seen");
    const QRect letters(60, 22, 80, 16);
    QTest::newRow("ink within the box") << QList<QRect>{letters} << "50,20 100x20";
    QTest::newRow("a character's top cut off")
        << QList<QRect>{letters, {70, 17, 10, 5}} << "50,17 100x23";
    QTest::newRow("cut off at both ends")
        << QList<QRect>{letters, {70, 17, 10, 5}, {100, 38, 6, 4}} << "50,17 100x25";
    QTest::newRow("the next line touching above: not taken")
        << QList<QRect>{letters, {70, 0, 10, 22}} << "50,20 100x20";
    QTest::newRow("a frame's edge below: not taken")
        << QList<QRect>{letters, {40, 41, 120, 1}} << "50,20 100x20";
    QTest::newRow("ink beside the box does not count")
        << QList<QRect>{letters, {20, 15, 10, 8}} << "50,20 100x20";
}

void OcrLinesTest::ink_above_and_below_a_box() {
    QFETCH(QList<QRect>, ink);
    QFETCH(QString, seen);
    const QImage rgb = picture_with_ink({200, 60}, ink);
    QCOMPARE(rect_text(with_ink_above_below(rgb, QRect(50, 20, 100, 20), 0.3)), seen);
}

// A picture 40 x 20, its left half dark and its top-left corner red: where that corner lands
// shows how it was turned.
void OcrLinesTest::photos_turned_as_their_tag_says_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("corner");  // where the red corner is after the turn
    QTest::newRow("1: as stored") << 1 << QSize(40, 20) << QPoint(2, 2);
    QTest::newRow("2: mirrored") << 2 << QSize(40, 20) << QPoint(37, 2);
    QTest::newRow("3: half a turn") << 3 << QSize(40, 20) << QPoint(37, 17);
    QTest::newRow("4: mirrored upside down") << 4 << QSize(40, 20) << QPoint(2, 17);
    QTest::newRow("5: transposed") << 5 << QSize(20, 40) << QPoint(2, 2);
    QTest::newRow("6: a quarter turn clockwise") << 6 << QSize(20, 40) << QPoint(17, 2);
    QTest::newRow("7: transversed") << 7 << QSize(20, 40) << QPoint(17, 37);
    QTest::newRow("8: a quarter turn the other way") << 8 << QSize(20, 40) << QPoint(2, 37);
}

void OcrLinesTest::photos_turned_as_their_tag_says() {
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, corner);
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::white);
    {
        QPainter painter(&stored);
        painter.fillRect(QRect(0, 0, 6, 6), Qt::red);
    }
    QString why;
    const QImage shown = decoded_picture(jpeg_with_orientation(stored, orientation), &why);
    QVERIFY2(!shown.isNull(), qPrintable(why));
    QCOMPARE(shown.size(), size);
    const QColor at = shown.pixelColor(corner);
    QVERIFY2(at.red() > 180 && at.green() < 90, qPrintable(at.name()));
    // Damaged bytes are said to be so.
    QVERIFY(decoded_picture(QByteArray("not a picture"), &why).isNull());
    QVERIFY(!why.isEmpty());
}

void OcrLinesTest::pictures_over_100_megapixels_refused() {
    // A BMP header of `width` x `height`, 24 bits a pixel, and no pixels after it.
    const auto bmp = [](quint32 width, quint32 height) {
        QByteArray header(54, '\0');
        const auto put = [&header](int at, quint32 v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                header[at + i] = char(v >> (8 * i));
        };
        header[0] = 'B';
        header[1] = 'M';
        put(2, 54, 4);
        put(10, 54, 4);  // where the pixels start
        put(14, 40, 4);  // BITMAPINFOHEADER
        put(18, width, 4);
        put(22, height, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        return header;
    };
    // 12000 x 9000, 108 MP: refused by its size, the size in the words.
    QString why;
    QVERIFY(decoded_picture(bmp(12000, 9000), &why).isNull());
    QVERIFY2(why.contains(QStringLiteral("12000 × 9000")), qPrintable(why));
    // 8000 x 6000, a 48 MP photo, passes the size (and then has no pixels to decode).
    why.clear();
    QVERIFY(decoded_picture(bmp(8000, 6000), &why).isNull());
    QVERIFY2(!why.contains(QStringLiteral("8000 × 6000")), qPrintable(why));
}

// Two boxes of a line, 150..209 apart from 10..69, with ink drawn between and after them.
void OcrLinesTest::boxes_joined_over_marks_data() {
    QTest::addColumn<QList<QRect>>("ink");
    QTest::addColumn<QString>("boxes");
    QTest::newRow("blank ground between: a table's cells")
        << QList<QRect>{} << "10,10 60x20 | 150,10 60x20";
    QTest::newRow("underscores and an equals sign the finder passed")
        << QList<QRect>{{80, 27, 20, 2}, {110, 17, 12, 1}, {110, 21, 12, 1}, {130, 27, 14, 2}}
        << "10,10 200x20";
    QTest::newRow("a table's rule")
        << QList<QRect>{{110, 10, 1, 20}} << "10,10 60x20 | 150,10 60x20";
    QTest::newRow("a checkbox") << QList<QRect>{{100, 13, 14, 14}} << "10,10 60x20 | 150,10 60x20";
    QTest::newRow("an underline or a field's border")
        << QList<QRect>{{72, 29, 76, 1}} << "10,10 60x20 | 150,10 60x20";
    QTest::newRow("marks after the last box: the \":\" after __main__")
        << QList<QRect>{{214, 27, 14, 2}, {232, 11, 2, 4}, {237, 14, 2, 2}}
        << "10,10 60x20 | 150,10 89x20";
    QTest::newRow("a field's border after the last box")
        << QList<QRect>{{214, 28, 120, 1}} << "10,10 60x20 | 150,10 60x20";
}

void OcrLinesTest::boxes_joined_over_marks() {
    QFETCH(QList<QRect>, ink);
    QFETCH(QString, boxes);
    const QImage rgb = picture_with_ink({400, 40}, ink);
    const std::vector<std::vector<TextBox>> lines = joined_over_marks(
        rgb, {{TextBox{QRect(10, 10, 60, 20), 1}, TextBox{QRect(150, 10, 60, 20), 1}}});
    QStringList got;
    for (const TextBox& box : lines.front())
        got << rect_text(box.rect);
    QCOMPARE(got.join(QStringLiteral(" | ")), boxes);
}

void OcrLinesTest::ground_beside_a_box() {
    QFETCH(QList<int>, ink);
    QFETCH(QColor, ground);
    QFETCH(QString, seen);
    QImage rgb(200, 40, QImage::Format_RGB888);
    rgb.fill(ground);
    const QColor ink_colour = ground.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
    for (const int x : ink)
        rgb.setPixelColor(x, 20, ink_colour);
    QCOMPARE(rect_text(with_ground_beside(rgb, QRect(50, 10, 100, 20), 0.2)), seen);
}

void OcrLinesTest::tensor_planes_in_blue_green_red_order() {
    QImage rgb(2, 1, QImage::Format_RGB888);
    rgb.setPixelColor(0, 0, QColor(255, 0, 51));
    rgb.setPixelColor(1, 0, QColor(0, 255, 102));
    const Tensor t =
        picture_tensor(rgb, QSize(2, 1), InputNorm{{0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F}});
    QCOMPARE(t.shape, (std::vector<int64_t>{1, 3, 1, 2}));
    // Planes B, G, R, each value (v / 255 - 0.5) / 0.5.
    const std::vector<float> expected{-0.6F, -0.2F, -1.0F, 1.0F, 1.0F, -1.0F};
    QCOMPARE(t.data.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(t.data[i] - expected[i]) < 1e-5F, qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(OcrLinesTest)
#include "test_ocr_lines.moc"

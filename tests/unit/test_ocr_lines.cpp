#include "ocr/line_finder.h"
#include "ocr/line_reader.h"
#include "ocr/picture.h"

#include <QPainter>
#include <QtTest>

using namespace kestrune;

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

}  // namespace

class OcrLinesTest : public QObject {
    Q_OBJECT
  private slots:
    void decodes_the_reader_output_data();
    void decodes_the_reader_output();
    void blanks_of_a_line();
    void finder_input_size_data();
    void finder_input_size();
    void boxes_from_the_score_map_data();
    void boxes_from_the_score_map();
    void every_format_as_8_bit_rgb_data();
    void every_format_as_8_bit_rgb();
    void margin_repeats_the_edge();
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

    QImage empty(40, 20, QImage::Format_RGB888);
    empty.fill(Qt::white);
    space = -1;
    QVERIFY(blank_runs(empty, &space).empty());
    QCOMPARE(space, -1);
}

void OcrLinesTest::finder_input_size_data() {
    QTest::addColumn<QSize>("framed");
    QTest::addColumn<QSize>("size");
    QTest::newRow("sides rounded to the nearest stride") << QSize(164, 104) << QSize(160, 96);
    QTest::newRow("never below one stride") << QSize(40, 10) << QSize(32, 32);
    QTest::newRow("longest side reduced to 1920") << QSize(3904, 2224) << QSize(1920, 1088);
}

void OcrLinesTest::finder_input_size() {
    QFETCH(QSize, framed);
    QFETCH(QSize, size);
    QCOMPARE(detection_size(framed), size);
}

void OcrLinesTest::boxes_from_the_score_map_data() {
    QTest::addColumn<QSize>("map");
    QTest::addColumn<QSize>("framed");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("core");  // where the map scores `score`; 0 elsewhere
    QTest::addColumn<float>("score");
    QTest::addColumn<QStringList>("boxes");
    // A core of 40 x 8 pixels has a contour of 39 x 7: area 273, perimeter 92, so it grows
    // by 273 * 1.5 / 92 = 4.45 on every side.
    QTest::newRow("grown by area over perimeter")
        << QSize(64, 32) << QSize(64, 32) << 0 << QSize(64, 32) << QRect(10, 10, 40, 8) << 0.9F
        << QStringList{"5,5 50x18"};
    QTest::newRow("clipped to the picture")
        << QSize(64, 32) << QSize(64, 32) << 0 << QSize(64, 32) << QRect(0, 20, 40, 8) << 0.9F
        << QStringList{"0,15 45x17"};
    // The picture 100 x 40 framed by 32 is 164 x 104, seen at 160 x 96: the grown core
    // (30.55 to 129.45, 30.55 to 65.45 on the map) is scaled by 164/160 and 104/96 and moved
    // back by the margin.
    QTest::newRow("scaled and moved back by the margin")
        << QSize(160, 96) << QSize(164, 104) << 32 << QSize(100, 40) << QRect(40, 40, 80, 16)
        << 0.9F << QStringList{"0,1 100x38"};
    QTest::newRow("a region scoring low is noise")
        << QSize(64, 32) << QSize(64, 32) << 0 << QSize(64, 32) << QRect(10, 10, 40, 8) << 0.45F
        << QStringList{};
    QTest::newRow("a core one pixel high is too thin")
        << QSize(64, 32) << QSize(64, 32) << 0 << QSize(64, 32) << QRect(10, 10, 40, 1) << 0.9F
        << QStringList{};
}

void OcrLinesTest::boxes_from_the_score_map() {
    QFETCH(QSize, map);
    QFETCH(QSize, framed);
    QFETCH(int, margin);
    QFETCH(QSize, picture);
    QFETCH(QRect, core);
    QFETCH(float, score);
    QFETCH(QStringList, boxes);
    std::vector<float> scores(size_t(map.width()) * size_t(map.height()), 0.0F);
    for (int y = core.top(); y <= core.bottom(); ++y) {
        for (int x = core.left(); x <= core.right(); ++x)
            scores[size_t(y) * size_t(map.width()) + size_t(x)] = score;
    }
    QStringList found;
    for (const TextBox& box : boxes_from_scores(scores.data(), map, framed, margin, picture))
        found << rect_text(box.rect);
    QCOMPARE(found, boxes);
}

// A dark stroke on a ground, in the formats pictures come in: whatever the format, the engines
// see the stroke dark and the ground as a viewer shows it (transparency as white).
void OcrLinesTest::every_format_as_8_bit_rgb_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QColor>("ground");
    const auto stroke_on = [](QImage::Format format, QColor ground) {
        QImage picture(4, 2, format);
        picture.fill(ground);
        picture.setPixelColor(1, 0, QColor(20, 20, 20));
        picture.setPixelColor(2, 1, QColor(20, 20, 20));
        return picture;
    };
    QTest::newRow("RGB32") << stroke_on(QImage::Format_RGB32, Qt::white) << QColor(Qt::white);
    QTest::newRow("grey") << stroke_on(QImage::Format_Grayscale8, QColor(200, 200, 200))
                          << QColor(200, 200, 200);
    QTest::newRow("16-bit grey") << stroke_on(QImage::Format_Grayscale16, QColor(200, 200, 200))
                                 << QColor(200, 200, 200);
    QTest::newRow("16 bits a channel")
        << stroke_on(QImage::Format_RGBX64, QColor(230, 240, 250)) << QColor(230, 240, 250);
    QImage indexed(4, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(230, 240, 250), qRgb(20, 20, 20)});
    indexed.fill(0);
    indexed.setPixel(1, 0, 1);
    indexed.setPixel(2, 1, 1);
    QTest::newRow("indexed") << indexed << QColor(230, 240, 250);
    // An RGBA PNG as most programs write it: transparent pixels hold black.
    QTest::newRow("transparent black ground")
        << stroke_on(QImage::Format_ARGB32, QColor(0, 0, 0, 0)) << QColor(Qt::white);
    QTest::newRow("transparent white ground")
        << stroke_on(QImage::Format_ARGB32, QColor(255, 255, 255, 0)) << QColor(Qt::white);
    QTest::newRow("16 bits with alpha")
        << stroke_on(QImage::Format_RGBA64, QColor(0, 0, 0, 0)) << QColor(Qt::white);
    QTest::newRow("half transparent ground")
        << stroke_on(QImage::Format_ARGB32, QColor(0, 0, 0, 128)) << QColor(127, 127, 127);
}

void OcrLinesTest::every_format_as_8_bit_rgb() {
    QFETCH(QImage, picture);
    QFETCH(QColor, ground);
    const QImage rgb = engine_rgb(picture);
    QCOMPARE(rgb.format(), QImage::Format_RGB888);
    QCOMPARE(rgb.size(), picture.size());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool stroke = (x == 1 && y == 0) || (x == 2 && y == 1);
            const QColor want = stroke ? QColor(20, 20, 20) : ground;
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

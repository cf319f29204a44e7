// One line of each writing read on the machine: simplified Chinese (the models alone), and a
// line of traditional Chinese and one of Japanese of the same width (the models' line finder
// and reader, then Tesseract's chi_tra or jpn data on the line, on one thread). Prints the median
// time of each over many readings, and each other writing's ratio against the simplified line: the
// target is at most 2.
//
// usage: bench_writing_lines [readings (default 15)]

#include "bench_common.h"
#include "ocr/pp_ocr.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Writing {
    const char* name;
    QString family;
    QString text;
};

// A line of `text` at 16 px, as an editor or a dialog shows it, on a picture 640 wide.
QImage line_of(const Writing& w) {
    QImage picture(640, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(w.family);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QRect(10, 0, 620, 40), Qt::AlignLeft | Qt::AlignVCenter, w.text);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int readings = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    // The same width of text in each: some 36 characters of 16 px.
    const std::vector<Writing> writings{
        {"simplified", QStringLiteral("Noto Sans CJK SC"),
         QStringLiteral("台风预计于明日清晨登陆，气象局提醒民众尽量减少外出，并留意最新消息。")},
        {"traditional", QStringLiteral("Noto Sans CJK TC"),
         QStringLiteral("颱風預計於明日清晨登陸，氣象局提醒民眾盡量減少外出，並留意最新消息。")},
        {"japanese", QStringLiteral("Noto Sans CJK JP"),
         QStringLiteral("台風は明日の朝に上陸する見込みで、気象庁は外出を控えるよう呼びかけた。")},
    };
    for (const Writing& w : writings) {
        if (!QFontDatabase::families().contains(w.family)) {
            std::fprintf(stderr, "%s is not installed (fonts-noto-cjk)\n", qPrintable(w.family));
            return 1;
        }
    }
    kestrune::PpOcr engine(
        kestrune::default_pp_ocr_files(QStringLiteral(KESTRUNE_BENCH_MODELS_DIR)));
    std::vector<double> medians;
    for (const Writing& w : writings) {
        const QImage line = line_of(w);
        kestrune::OcrControl warm;
        const kestrune::LocalOcrResult first = engine.recognise(line, warm);  // loads its data
        if (!first.text) {
            std::fprintf(stderr, "%s: %s\n", w.name, qPrintable(first.error));
            return 1;
        }
        std::vector<double> ms;
        for (int i = 0; i < readings; ++i) {
            kestrune::OcrControl control;
            QElapsedTimer timer;
            timer.start();
            const kestrune::LocalOcrResult read = engine.recognise(line, control);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!read.text)
                return 1;
        }
        medians.push_back(kestrune::bench::median(ms));
        std::printf("%-12s median %7.1f ms over %d readings  (%s; read as: %s)\n", w.name,
                    medians.back(), readings, qPrintable(first.reader),
                    qPrintable(first.text->trimmed()));
    }
    for (size_t i = 1; i < writings.size(); ++i) {
        const double ratio = medians[i] / medians[0];
        std::printf("%s line against the simplified one: ratio %.2f (%s, target <= 2)\n",
                    writings[i].name, ratio, ratio <= 2.0 ? "OK" : "MISS");
    }
    return 0;
}

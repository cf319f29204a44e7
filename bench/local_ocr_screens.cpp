// The models' engine on the selections of today's screens: a whole 1080p and 4K screen of
// 14 px text, a line across a 4K screen and a log line over two. For each: the time, the
// words read right (in any order), the time per thousand characters (which
// should not grow with the screen) and the resident memory at its peak and after the
// recognition, against the memory of the loaded engine.
//
// First, the time from release to text of a session's first selection (the engine loading
// while the user drags) against a warm engine's.
//
// usage: bench_local_ocr_screens [models-dir]   (default: where the build fetched them)

#include "bench_common.h"
#include "ocr/pp_ocr.h"
#include "ocr/worker.h"
#include "platform/free_memory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

const QStringList kWords = QStringLiteral(
                               "the quick brown fox jumps over lazy dog request answered cache "
                               "queue memory open retries warnings peer port config value item "
                               "page window screen text line column table file edit view")
                               .split(QLatin1Char(' '));

// A screen of windows side by side, each holding lines of 14 px text; `text` receives what
// was drawn, without white space.
QImage screen(QSize size, int columns, QString* text) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(235, 235, 235));
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    const int column_width = size.width() / columns;
    int n = 0;
    for (int c = 0; c < columns; ++c) {
        const QRect window(c * column_width + 8, 8, column_width - 16, size.height() - 16);
        painter.fillRect(window, Qt::white);
        painter.setPen(QColor(40, 40, 40));
        for (int y = window.top() + 20; y < window.bottom() - 6; y += 21) {
            QString line;
            while (painter.fontMetrics().horizontalAdvance(line + kWords[n % kWords.size()]) <
                   window.width() - 30) {
                line += kWords[n % kWords.size()] + QStringLiteral(" ");
                n = n * 7 % 97 + 1;
            }
            painter.drawText(window.left() + 10, y, line);
            *text += line + QLatin1Char('\n');
        }
    }
    return picture;
}

QImage line(QSize size, int repeat, QString* text) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Mono"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    QString drawn;
    for (int i = 0; i < repeat; ++i)
        drawn += QStringLiteral(
                     "2026-12-18 01:13:%1 INFO request GET /api/v2/items?page=%2 "
                     "answered 200 in %3 ms ")
                     .arg(10 + i)
                     .arg(i)
                     .arg(30 + i);
    painter.drawText(QRect(QPoint(4, 0), size), Qt::AlignLeft | Qt::AlignVCenter, drawn);
    *text = drawn;
    return picture;
}

// The share of the words drawn that were read, each as often as it was drawn: the order of
// the windows' lines is the layout's business, not the reader's.
double words_read(const QString& want, const QString& got) {
    const QRegularExpression space(QStringLiteral("\\s+"));
    QHash<QString, int> left;
    int total = 0;
    for (const QString& word : want.split(space, Qt::SkipEmptyParts)) {
        ++left[word];
        ++total;
    }
    int found = 0;
    for (const QString& word : got.split(space, Qt::SkipEmptyParts)) {
        auto it = left.find(word);
        if (it != left.end() && *it > 0) {
            --*it;
            ++found;
        }
    }
    return double(found) / std::max(total, 1);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KESTRUNE_BENCH_MODELS_DIR);
    // The first selection of a session: the engine starts loading when the overlay opens, the
    // user drags for about a second, then the picture is read; against a warm engine. Three
    // sessions, as single times on a shared machine vary by half.
    {
        QString unused;
        const QImage region = line(QSize(700, 100), 1, &unused);
        std::vector<double> first;
        std::vector<double> warm;
        bool all_ok = true;
        for (int session = 0; session < 3; ++session) {
            kestrune::OcrWorker worker([&] {
                return std::make_unique<kestrune::PpOcr>(kestrune::default_pp_ocr_files(dir));
            });
            worker.prepare();
            QThread::msleep(1000);
            QElapsedTimer timer;
            timer.start();
            all_ok =
                worker.run(region, std::make_shared<kestrune::OcrControl>()).text.has_value() &&
                all_ok;
            first.push_back(double(timer.nsecsElapsed()) / 1e6);
            for (int i = 0; i < 3; ++i) {
                timer.restart();
                worker.run(region, std::make_shared<kestrune::OcrControl>());
                warm.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        const double first_ms = kestrune::bench::median(first);
        const double warm_ms = kestrune::bench::median(warm);
        std::printf(
            "BENCH first_selection release_to_text_ms=%.0f warm_ms=%.0f ratio=%.2f "
            "(target <= 1.3)%s\n",
            first_ms, warm_ms, first_ms / std::max(warm_ms, 1e-9), all_ok ? "" : " FAILED");
    }
    auto owned = std::make_unique<kestrune::PpOcr>(kestrune::default_pp_ocr_files(dir));
    kestrune::PpOcr& engine = *owned;
    kestrune::OcrControl warm;
    QImage small(300, 40, QImage::Format_RGB32);
    small.fill(Qt::white);
    if (!engine.recognise(small, warm).text) {
        std::fprintf(stderr, "the engine does not load (models in %s?)\n", qPrintable(dir));
        return 1;
    }
    const long loaded = kestrune::bench::resident_kib();
    std::printf("engine loaded: %.1f MB resident\n", loaded / 1024.0);
    std::printf("%-22s %9s %7s %9s %11s %11s %11s\n", "selection", "time", "chars", "words",
                "ms/1000ch", "peak MB", "after MB");
    struct Case {
        const char* name;
        QImage picture;
        QString text;
    };
    std::vector<Case> cases(4);
    cases[0].name = "1080p screen, 3 windows";
    cases[0].picture = screen(QSize(1920, 1080), 3, &cases[0].text);
    cases[1].name = "4K screen, 5 windows";
    cases[1].picture = screen(QSize(3840, 2160), 5, &cases[1].text);
    cases[2].name = "line 3840x28";
    cases[2].picture = line(QSize(3840, 28), 5, &cases[2].text);
    cases[3].name = "log line 7680x64";
    cases[3].picture = line(QSize(7680, 64), 10, &cases[3].text);
    // BENCH_ONLY=N measures the Nth selection alone.
    if (qEnvironmentVariableIsSet("BENCH_ONLY")) {
        const Case only = cases.at(size_t(qEnvironmentVariableIntValue("BENCH_ONLY")));
        cases = {only};
    }
    double per_1080 = 0;
    double per_4k = 0;
    long worst_after = 0;
    for (const Case& c : cases) {
        kestrune::bench::reset_peak();
        kestrune::OcrControl control;
        QElapsedTimer timer;
        timer.start();
        const kestrune::LocalOcrResult result = engine.recognise(c.picture, control);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const long peak = kestrune::bench::status_kib("VmHWM");
        const long after = kestrune::bench::resident_kib();
        worst_after = std::max(worst_after, after);
        const double right = words_read(c.text, result.text.value_or(QString()));
        const double per = ms * 1000.0 / std::max<qsizetype>(c.text.size(), 1);
        if (c.name == cases[0].name)
            per_1080 = per;
        if (c.name == cases[1].name)
            per_4k = per;
        std::printf("%-22s %7.0fms %7lld %8.2f%% %11.1f %11.1f %11.1f\n", c.name, ms,
                    qint64(c.text.size()), right * 100, per, peak / 1024.0, after / 1024.0);
    }
    owned.reset();
    if (qEnvironmentVariableIsSet("BENCH_SLEEP"))
        QThread::sleep(30);
    kestrune::platform::release_free_memory();
    std::printf("engine dropped: %.1f MB resident\n", kestrune::bench::resident_kib() / 1024.0);
    std::printf(
        "BENCH screens time_per_char_4k_over_1080p=%.2f (target <= 1.0 + noise) "
        "resident_after_minus_loaded_mb=%.1f (target <= 150)\n",
        per_4k / std::max(per_1080, 1e-9), (worst_after - loaded) / 1024.0);
    return 0;
}

// The local OCR engine against the plain tesseract command line on the same pictures: screen
// text rendered here from known paragraphs (two fonts per script, 12 to 20 px, dark on light
// and light on dark). Prints the character error rate and the time per group, then the cost
// of the first and of later recognitions of a 700 x 100 region, and the memory the loaded
// engine holds. One thread for both sides: the engine keeps itself to one, and the command
// line is given OMP_THREAD_LIMIT=1.
//
// usage: bench_local_ocr [tessdata-dir]

#include "bench_common.h"
#include "ocr/tesseract_engine.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Each string is drawn as one row of a picture, and main joins the same strings with line feeds to
// get the reference text. Editing a line therefore changes picture and reference together, but
// figures from before and after are no longer comparable.
const QStringList kChinese{
    QStringLiteral("屏幕取字工具把屏幕上的任意区域变成文字，"),
    QStringLiteral("识别结果放进可编辑的文本框并复制到剪贴板。"),
    QStringLiteral("没有网络时，文字由本机的识别引擎读取。"),
    QStringLiteral("今天下午三点在会议室讨论新版本的发布计划，"),
    QStringLiteral("请各位提前准备好测试报告和用户反馈意见。"),
    QStringLiteral("如有问题请及时联系项目负责人。"),
    QStringLiteral("屏幕截图保存为图片文件，也可以直接粘贴到聊天窗口。"),
    QStringLiteral("翻译结果显示在右侧的文本框中，可以随时修改。"),
    QStringLiteral("请在配置对话框中填写自己的密钥。"),
};
const QStringList kEnglish{
    QStringLiteral("The quick brown fox jumps over the lazy dog."),
    QStringLiteral("Drag a rectangle over any part of the screen,"),
    QStringLiteral("and the text lands in the pane and on the clipboard."),
    QStringLiteral("Meeting moved to 3:30 pm in room 204; bring the test report."),
    QStringLiteral("Version 2.4.1 fixes the crash when saving files over 10 MB."),
    QStringLiteral("Please review the pull request before Friday, July 17th."),
};

// One row of the result table: a script, font, pixel size and polarity that are rendered and read
// together.
struct Group {
    bool chinese;
    QString family;
    int px;
    bool light_on_dark;
};

// A width or height of 0 means fit to the text. A fixed size, such as the 700 x 100 region, does
// not scale or wrap the lines, so whatever falls outside it is cut off.
QImage render(const QStringList& lines, const QString& family, int px, bool light_on_dark,
              int width = 0, int height = 0) {
    QFont font(family);
    font.setPixelSize(px);
    const QFontMetrics fm(font);
    int w = 0;
    for (const QString& line : lines) {
        w = std::max(w, fm.horizontalAdvance(line));
    }
    // Extra leading grows with the font in whole pixels: 4 at 12 px, 5 at 16 px, 6 at 20 px.
    const int line_height = fm.lineSpacing() + px / 3;
    // The 16 leaves 8 pixels on each side of the widest line, matching the x of 8 used for
    // drawing; the 12 goes with the top margin of 6.
    QImage image(width ? width : w + 16, height ? height : line_height * int(lines.size()) + 12,
                 QImage::Format_RGB32);
    image.fill(light_on_dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(light_on_dark ? QColor(230, 230, 230) : QColor(20, 20, 20));
    // drawText takes the baseline, not the top of the letters, so the ascent is added to the
    // margin.
    int y = 6 + fm.ascent();
    for (const QString& line : lines) {
        p.drawText(8, y, line);
        y += line_height;
    }
    return image;
}

// Chinese loses all white space, so spaces or line breaks put between characters cost nothing.
// English keeps single spaces, so a lost word gap still counts, while a line feed equals a space.
// Code points are returned so that a character stored as two UTF-16 units counts once.
QList<uint> normalised(const QString& text, bool chinese) {
    QString t = text;
    if (chinese) {
        t.remove(QRegularExpression(QStringLiteral("\\s")));
    } else {
        t = t.simplified();
    }
    return t.toUcs4();
}

// Edit distance between the normalised texts, as a percentage of the reference length. Reading
// "ox" for "fox" is one edit in three characters, 33.3%. Much surplus text can push the result
// above 100, and an empty reference gives 0.
double error_rate(const QString& got, const QString& reference, bool chinese) {
    const QList<uint> a = normalised(got, chinese);
    const QList<uint> b = normalised(reference, chinese);
    // One row of the distance table is enough: after round i, row[j] is the cost of turning the
    // first i characters of the reading into the first j of the reference. For "fox" it starts as
    // 0 1 2 3, becomes 1 1 1 2 after "o" and 2 2 2 1 after "x".
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) {
        row[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diag = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old value must be saved before it is overwritten, because it is the diagonal
            // neighbour of the next column.
            const int up = row[j];
            // The three choices are dropping a read character, adding a missing one, and matching
            // or replacing one.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return b.isEmpty() ? 0.0 : 100.0 * row[b.size()] / double(b.size());
}

// The time put in ms covers process start, reading the picture, loading the models and
// recognition, but not writing the PNG. Each call overwrites the same file. If the program cannot
// be started the text comes back empty, which scores as 100% errors.
QString command_line(const QImage& image, const QString& dir, const QString& tessdata, double* ms) {
    const QString path = dir + QStringLiteral("/picture.png");
    image.save(path);
    QProcess tesseract;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    // Without a directory argument, a TESSDATA_PREFIX already in the environment stays in force.
    if (!tessdata.isEmpty()) {
        env.insert(QStringLiteral("TESSDATA_PREFIX"), tessdata);
    }
    tesseract.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    // The dash sends the text to standard output. The languages must stay the same as those given
    // to the engine in main, or the two sides are not comparable.
    tesseract.start(QStringLiteral("tesseract"), {path, QStringLiteral("-"), QStringLiteral("-l"),
                                                  QStringLiteral("chi_sim+eng")});
    tesseract.waitForFinished(60000);
    *ms = double(timer.nsecsElapsed()) / 1e6;
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed. The
    // final 0 keeps a value the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QString tessdata = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir dir;

    // Taken after Qt has started, so that the application object's memory is not counted as the
    // engine's.
    const long rss_before = kestrune::bench::resident_kib();
    kestrune::TesseractEngine engine(QStringLiteral("chi_sim+eng"), tessdata);

    // The first recognition in the process (the engine loads) and later ones, on a 700 x 100
    // region, against the command line, which loads the engine every time.
    const QImage region = render({QStringLiteral("识别结果放进文本框 Drag a rectangle"),
                                  QStringLiteral("没有网络时由本机读取 the text lands")},
                                 QStringLiteral("Noto Sans CJK SC"), 16, false, 700, 100);
    QElapsedTimer timer;
    timer.start();
    const kestrune::LocalOcrResult first = engine.recognise(region);
    const double first_ms = double(timer.nsecsElapsed()) / 1e6;
    // A failure here ends the run, since the comparisons that follow need a working engine.
    if (!first.text) {
        std::fprintf(stderr, "engine failed: %s\n", qPrintable(first.error));
        return 1;
    }
    const long rss_loaded = kestrune::bench::resident_kib();
    const int runs = 5;
    timer.restart();
    for (int i = 0; i < runs; ++i) {
        engine.recognise(region);
    }
    const double later_ms = double(timer.nsecsElapsed()) / 1e6 / runs;
    double cli_ms = 0;
    for (int i = 0; i < 3; ++i) {
        double ms = 0;
        command_line(region, dir.path(), tessdata, &ms);
        cli_ms += ms / 3;
    }
    std::printf(
        "700x100 region: first recognition %.0f ms (%.2fx the command line's %.0f ms), "
        "later %.0f ms (%.2fx)\n",
        first_ms, first_ms / cli_ms, cli_ms, later_ms, later_ms / cli_ms);
    std::printf("memory: %ld KiB resident before the engine, %ld KiB with it loaded (+%ld KiB)\n",
                rss_before, rss_loaded, rss_loaded - rss_before);

    // Two scripts, two fonts, four sizes and two polarities make 32 groups.
    std::vector<Group> groups;
    for (const bool chinese : {true, false}) {
        const QStringList families = chinese ? QStringList{QStringLiteral("Noto Sans CJK SC"),
                                                           QStringLiteral("WenQuanYi Micro Hei")}
                                             : QStringList{QStringLiteral("DejaVu Sans"),
                                                           QStringLiteral("Liberation Serif")};
        for (const QString& family : families) {
            for (const int px : {12, 14, 16, 20}) {
                for (const bool dark : {false, true}) {
                    groups.push_back({chinese, family, px, dark});
                }
            }
        }
    }
    double worst = 0;
    int worse_than_cli = 0;
    double polarity_cer[2] = {0, 0};  // summed over the groups: dark on light, light on dark
    std::printf("%-8s %-20s %4s %-14s %10s %9s %10s %9s\n", "script", "font", "px", "polarity",
                "engine CER", "time", "cli CER", "time");
    for (const Group& g : groups) {
        QFont probe(g.family);
        // Qt silently substitutes another font for a missing one, so the resolved family is
        // compared with the requested one; otherwise a row would carry the wrong font name.
        if (QFontInfo(probe).family() != g.family) {
            std::printf("%-8s %-20s missing font: skipped\n", g.chinese ? "chinese" : "english",
                        qPrintable(g.family));
            continue;
        }
        const QStringList& lines = g.chinese ? kChinese : kEnglish;
        const QImage picture = render(lines, g.family, g.px, g.light_on_dark);
        const QString reference = lines.join(QLatin1Char('\n'));
        timer.restart();
        const kestrune::LocalOcrResult got = engine.recognise(picture);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        double cli_time = 0;
        const QString cli = command_line(picture, dir.path(), tessdata, &cli_time);
        // A failed recognition counts as empty text, so it scores 100% and the run goes on.
        const double cer = error_rate(got.text.value_or(QString()), reference, g.chinese);
        const double cli_cer = error_rate(cli, reference, g.chinese);
        worst = std::max(worst, cer);
        // Ties do not count as worse.
        worse_than_cli += cer > cli_cer ? 1 : 0;
        polarity_cer[g.light_on_dark ? 1 : 0] += cer;
        std::printf("%-8s %-20s %4d %-14s %9.1f%% %7.0fms %9.1f%% %7.0fms\n",
                    g.chinese ? "chinese" : "english", qPrintable(g.family), g.px,
                    g.light_on_dark ? "light-on-dark" : "dark-on-light", cer, ms, cli_cer,
                    cli_time);
        // Only the presence of the variable matters, so a value of 0 also turns the texts on.
        if (std::getenv("BENCH_SHOW_TEXT")) {
            std::printf("  engine: %s\n  cli:    %s\n", qPrintable(got.text.value_or(got.error)),
                        qPrintable(cli.simplified()));
        }
    }
    std::printf("worst group CER %.1f%% (target 2%%); groups worse than the command line: %d\n",
                worst, worse_than_cli);
    const double groups_per_polarity = double(groups.size()) / 2;
    std::printf("mean CER: dark on light %.2f%%, light on dark %.2f%%\n",
                polarity_cer[0] / groups_per_polarity, polarity_cer[1] / groups_per_polarity);
    // Accuracy does not affect the exit status, even when the worst group misses the target.
    return 0;
}

// Pasting a large text into the main pane, against a plain QTextEdit taking the same text.
//
//   bench_paste [--runs N] [--mib M]
//
// Builds M MiB (UTF-8, default 5) of lines of 10 to 80 characters mixing English words,
// digits and Chinese, each ending in a line feed. On the offscreen platform, inserts it into a
// shown Pane (67 × 25 characters of the program's fixed-width font, as the main pane) the way
// a paste does, through Pane::insertFromMimeData and so insert_pane_text, which keeps what
// ended every line; and into a shown plain QTextEdit of the same size and font with
// QTextEdit::insertPlainText. Only the insertion is timed, into an empty widget made afresh
// for each run; the sides alternate, after one unrecorded round. The plain QTextEdit keeps
// its undo history, as it comes; the pane has none, so the same QTextEdit without undo is
// timed too, as a hint of what that saves.
//
// Prints:
//   BENCH paste runs=N mib=M bytes=… lines=… program_ms=… bare_ms=… ratio=…
//         program_cpu_ms=… bare_cpu_ms=… program_changes=… bare_changes=… bare_no_undo_ms=…
// (medians; ratio is program_ms / bare_ms; *_changes is how many times the document signalled
// contentsChanged during one insertion.)

#include "bench_common.h"
#include "bench_text.h"

#include "app/pane.h"
#include "core/geometry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMimeData>
#include <QString>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The main pane's font and size, as the program sets them on a 96 DPI screen.
constexpr int kColumns = 67;
constexpr int kLines = 25;
constexpr double kPaneFontPoints = 8;
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The pane with its paste entry point within reach.
class PastePane final : public kestrune::Pane {
  public:
    using Pane::insertFromMimeData;
    using Pane::Pane;
};

QFont pane_font() {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(kestrune::font_pixels(kPaneFontPoints, kPixelsPerPoint));
    return mono;
}

struct Sample {
    double wall_ms = 0;
    double cpu_ms = 0;
    int changes = 0;
};

// Times `insert` on a shown `edit`, which must end up holding `text` (plus the closing empty
// line the last line feed opens), so the work cannot be skipped or go wrong unnoticed.
template <typename Insert>
Sample time_insertion(QTextEdit& edit, const QString& text, Insert insert) {
    edit.show();
    QCoreApplication::processEvents();
    int changes = 0;
    QObject::connect(edit.document(), &QTextDocument::contentsChanged, [&changes] { ++changes; });
    const std::int64_t c0 = kestrune::bench::cpu_us();
    const auto t0 = std::chrono::steady_clock::now();
    insert();
    const auto t1 = std::chrono::steady_clock::now();
    const std::int64_t c1 = kestrune::bench::cpu_us();
    if (edit.document()->characterCount() != text.size() + 1 ||
        edit.document()->blockCount() != text.count(QLatin1Char('\n')) + 1) {
        std::fprintf(stderr, "%s holds %d characters in %d blocks, expected %lld in %lld\n",
                     edit.metaObject()->className(), edit.document()->characterCount(),
                     edit.document()->blockCount(), static_cast<long long>(text.size() + 1),
                     static_cast<long long>(text.count(QLatin1Char('\n')) + 1));
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            static_cast<double>(c1 - c0) / 1000.0, changes};
}

Sample paste_into_pane(const QString& text, const QFont& font) {
    PastePane pane(kColumns, kLines, font);
    pane.resize(pane.sizeHint());
    QMimeData data;
    data.setText(text);
    return time_insertion(pane, text, [&] { pane.insertFromMimeData(&data); });
}

Sample insert_into_bare(const QString& text, const QFont& font, QSize size, bool undo) {
    QTextEdit edit;
    edit.setFont(font);
    edit.resize(size);
    edit.setUndoRedoEnabled(undo);
    return time_insertion(edit, text, [&] { edit.insertPlainText(text); });
}

}  // namespace

int main(int argc, char** argv) {
    const char* runs_arg = kestrune::bench::arg_value(argc, argv, "--runs");
    const int runs = runs_arg ? std::max(1, std::atoi(runs_arg)) : 5;
    const char* mib_arg = kestrune::bench::arg_value(argc, argv, "--mib");
    const int mib = mib_arg ? std::max(1, std::atoi(mib_arg)) : 5;

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    qsizetype lines = 0;
    const QString text =
        kestrune::bench::mixed_text(static_cast<qsizetype>(mib) << 20, 4242, &lines);
    const QFont font = pane_font();
    const QSize size = PastePane(kColumns, kLines, font).sizeHint();

    // Alternating, so a busy machine slows both sides alike; the first round is not recorded.
    std::vector<double> p_wall, p_cpu, b_wall, b_cpu, n_wall;
    int p_changes = 0, b_changes = 0;
    for (int i = 0; i <= runs; ++i) {
        const Sample p = paste_into_pane(text, font);
        const Sample b = insert_into_bare(text, font, size, true);
        const Sample n = insert_into_bare(text, font, size, false);
        if (i > 0) {
            p_wall.push_back(p.wall_ms);
            p_cpu.push_back(p.cpu_ms);
            b_wall.push_back(b.wall_ms);
            b_cpu.push_back(b.cpu_ms);
            n_wall.push_back(n.wall_ms);
        }
        p_changes = p.changes;
        b_changes = b.changes;
    }
    const double program_ms = kestrune::bench::median(p_wall),
                 bare_ms = kestrune::bench::median(b_wall);

    std::printf(
        "BENCH paste runs=%d mib=%d bytes=%lld lines=%lld program_ms=%.1f bare_ms=%.1f "
        "ratio=%.2f program_cpu_ms=%.1f bare_cpu_ms=%.1f program_changes=%d bare_changes=%d "
        "bare_no_undo_ms=%.1f\n",
        runs, mib, static_cast<long long>(text.toUtf8().size()), static_cast<long long>(lines),
        program_ms, bare_ms, program_ms / bare_ms, kestrune::bench::median(p_cpu),
        kestrune::bench::median(b_cpu), p_changes, b_changes, kestrune::bench::median(n_wall));
    std::fflush(stdout);
    return 0;
}

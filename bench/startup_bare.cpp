// The yardstick for the start-up benchmark: a plain window of the main window's size in a
// program that loads the same shared libraries as the real one, measured the same way.
//
//   bench_startup_bare [--label]
//
// A plain widget paints without ever loading a font. --label puts a line of Chinese text in
// it, which shows what any window with text pays for the font machinery before its first
// paint.

#include "bench_common.h"
#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    const kestrune::bench::StartReference start = kestrune::bench::process_start();

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setFixedSize(500, 405);
    if (QCoreApplication::arguments().contains(QStringLiteral("--label"))) {
        auto* label = new QLabel(QStringLiteral("屏幕取字，一拖即得 Screen text"), &window);
        label->move(10, 10);
    }

    kestrune::bench::FirstPaintProbe probe(start, [&window] { return &window; });
    application.installEventFilter(&probe);
    kestrune::bench::arm_watchdog(probe, 30000);

    window.show();
    return application.exec();
}

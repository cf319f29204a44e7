#pragma once

#include "bench_common.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace kestrune::bench {

// Installed on the application, so it also sees a window created after it was installed.
// At the first paint event of the watched window it prints the time since the process
// started and the resident memory at that moment, then ends the event loop.
class FirstPaintProbe final : public QObject {
  public:
    FirstPaintProbe(StartReference start, std::function<QWidget*()> window)
        : m_start(start), m_window(std::move(window)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Paint && watched == m_window()) {
            m_done = true;
            const double ms = m_start.elapsed_ms();
            const long rss = resident_kib();
            // CPU time and the split of resident memory into private and file-backed pages
            // explain a figure: they are less disturbed by a busy machine than wall time, and
            // show whether memory went to data or to mapped libraries and fonts.
            const double cpu_ms = static_cast<double>(cpu_us()) / 1000.0;
            std::printf(
                "BENCH startup_ms=%.2f rss_kib=%ld cpu_ms=%.1f anon_kib=%ld file_kib=%ld "
                "clock=%s\n",
                ms, rss, cpu_ms, status_kib("RssAnon"), status_kib("RssFile"), m_start.source);
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

    bool done() const { return m_done; }

  private:
    StartReference m_start;
    std::function<QWidget*()> m_window;
    bool m_done = false;
};

// Gives up when no paint has come after `ms`, so a broken display cannot hang a run.
inline void arm_watchdog(const FirstPaintProbe& probe, int ms) {
    QTimer::singleShot(ms, QCoreApplication::instance(), [&probe, ms] {
        if (!probe.done()) {
            std::fprintf(stderr, "no paint of the window within %d ms\n", ms);
            QCoreApplication::exit(2);
        }
    });
}

}  // namespace kestrune::bench

// CPU the program burns while nobody touches it, with a lot of text in the main pane or none.
//
//   bench_idle_cpu [--text-mb N] [--settle-ms MS] [--measure-ms MS]
//
// Fills the main pane with N MiB (UTF-8) of mixed ASCII and Chinese lines, lets the window
// settle (at least --settle-ms, and until the process has gone quiet), then reports the
// process's CPU time over the measuring window as a percentage of one core.

#include "bench_common.h"
#include "bench_text.h"

#include "app/app.h"
#include "app/pane.h"
#include "app/ports.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

class SilentMessages final : public kestrune::MessagePort {
  public:
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    bool ask_ok_cancel(QWidget*, const QString&, const QString&) override { return false; }
};

class NoBrowser final : public kestrune::BrowserPort {
  public:
    bool open_url(const QUrl&) override { return false; }
};

class NullClipboard final : public kestrune::ClipboardPort {
  public:
    bool set_text(const QString&, QString*) override { return true; }
    bool set_picture(const QImage&, QString*) override { return true; }
    QImage picture() const override { return {}; }
};

class FixedScreen final : public kestrune::ScreenPort {
  public:
    QSize size() const override { return {1366, 768}; }
    double dpi() const override { return 96; }
    QList<QRect> monitors() const override { return {QRect(0, 0, 1366, 768)}; }
    std::optional<QRect> monitor_under_pointer() const override { return std::nullopt; }
    QRect monitor_of(const QWidget*) const override { return QRect(0, 0, 1366, 768); }
    QImage grab(QWidget*, const QRect&, QString* error) override {
        *error = QStringLiteral("no screen");
        return {};
    }
};

// No dialog is ever opened while idling.
class NoFileDialogs final : public kestrune::FileDialogPort {
  public:
    QStringList open_files(QWidget*, const QList<kestrune::FileFilter>&) override { return {}; }
    QString save_file(QWidget*, const QList<kestrune::FileFilter>&, const QString&) override {
        return {};
    }
};

// The update probe gets no answer, at once.
class OfflineWeb final : public kestrune::WebPort {
  public:
    kestrune::HttpResponse fetch(const kestrune::HttpRequest&) override {
        kestrune::HttpResponse r;
        r.error = QStringLiteral("offline");
        return r;
    }
};

int arg_int(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int text_mb = arg_int(argc, argv, "--text-mb", 5);
    const int settle_ms = arg_int(argc, argv, "--settle-ms", 1000);
    const int measure_ms = arg_int(argc, argv, "--measure-ms", 10000);

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    // A fresh working directory, so no settings file of the machine is read.
    QTemporaryDir working_dir;
    SilentMessages messages;
    NullClipboard clipboard;
    FixedScreen screen;
    OfflineWeb web;
    NoFileDialogs files;
    NoBrowser browser;
    kestrune::App app(kestrune::DeploySettings::compiled_defaults(),
                      kestrune::Ports{messages, clipboard, screen, web, files, browser},
                      working_dir.path());
    app.start();

    QElapsedTimer fill;
    fill.start();
    qsizetype chars = 0;
    if (text_mb > 0) {
        const QString text =
            kestrune::bench::mixed_text(static_cast<qsizetype>(text_mb) * 1024 * 1024);
        chars = text.size();
        app.text_bottom->setPlainText(text);
    }
    std::fprintf(stderr, "filled %lld characters (%d MiB UTF-8) in %lld ms\n",
                 static_cast<long long>(chars), text_mb, static_cast<long long>(fill.elapsed()));

    // Settled: at least the minimum time has passed and a full second went by with the
    // process nearly asleep. Laying out megabytes of text goes on in the background for a
    // while after the text arrives; that one-off work is reported, not counted as idle.
    constexpr int kPollMs = 250;
    constexpr double kQuietPercent = 1.0;
    constexpr int kQuietPolls = 4;
    constexpr int kSettleCapMs = 30000;
    int quiet_polls = 0;
    QElapsedTimer since_fill;
    since_fill.start();
    const std::int64_t cpu_at_fill = kestrune::bench::cpu_us();
    std::int64_t cpu_at_poll = cpu_at_fill;
    QElapsedTimer poll_wall;
    poll_wall.start();

    std::int64_t cpu0 = 0;
    QElapsedTimer wall;
    const auto measure = [&](bool settled) {
        const double settle_ms_taken = static_cast<double>(since_fill.elapsed());
        const double settle_cpu_ms =
            static_cast<double>(kestrune::bench::cpu_us() - cpu_at_fill) / 1000.0;
        cpu0 = kestrune::bench::cpu_us();
        wall.start();
        QTimer::singleShot(
            measure_ms, Qt::PreciseTimer, &application,
            [&, settled, settle_ms_taken, settle_cpu_ms] {
                const double cpu_ms =
                    static_cast<double>(kestrune::bench::cpu_us() - cpu0) / 1000.0;
                const double wall_ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
                std::printf(
                    "BENCH idle_cpu_percent=%.3f text_mb=%d cpu_ms=%.1f wall_ms=%.0f "
                    "settle_ms=%.0f settle_cpu_ms=%.0f settled=%s\n",
                    100.0 * cpu_ms / wall_ms, text_mb, cpu_ms, wall_ms, settle_ms_taken,
                    settle_cpu_ms, settled ? "yes" : "no");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
    };

    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        const std::int64_t now = kestrune::bench::cpu_us();
        const double window_ms = static_cast<double>(poll_wall.restart());
        const double busy = 100.0 * static_cast<double>(now - cpu_at_poll) / 1000.0 / window_ms;
        cpu_at_poll = now;
        const bool quiet_window = busy < kQuietPercent && window_ms < 2.0 * kPollMs;
        quiet_polls = quiet_window ? quiet_polls + 1 : 0;
        const bool quiet = quiet_polls >= kQuietPolls;
        if (since_fill.elapsed() >= settle_ms && (quiet || since_fill.elapsed() >= kSettleCapMs)) {
            poll.stop();
            measure(quiet);
        }
    });
    poll.start();
    return application.exec();
}

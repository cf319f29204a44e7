// Start-up of the program up to the first paint of its main window, and its resident memory
// then. Does what the program's own start-up does, with the real ports, except that the
// update manifest is fetched from a closed loopback port so the probe fails at once instead
// of depending on the network.
//
//   bench_startup_app [--offline-web]
//
// --offline-web answers the probe without touching the network stack at all, which shows
// what loading Qt Network and the TLS backend adds to start-up.

#include "bench_common.h"
#include "first_paint.h"

#include "app/app.h"
#include "app/system_ports.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"

#include <QApplication>
#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that nothing listens on: bound by us for a moment, then released, so a
// connection to it is refused straight away.
int closed_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 9;  // discard; closed on any machine this runs on if binding fails
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// The probe gets no answer, at once, without the network stack.
class OfflineWeb final : public kestrune::WebPort {
  public:
    kestrune::HttpResponse fetch(const kestrune::HttpRequest&) override {
        kestrune::HttpResponse r;
        r.error = QStringLiteral("offline");
        return r;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const kestrune::bench::StartReference start = kestrune::bench::process_start();

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    kestrune::DeploySettings settings = kestrune::load_deploy_settings(
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QString::fromLatin1(kestrune::kDeployFileName)));
    settings.manifest_url =
        QStringLiteral("https://127.0.0.1:%1/down/ocr_updata.json").arg(closed_loopback_port());

    kestrune::BoxMessages messages;
    kestrune::SystemClipboard clipboard;
    const auto screen = kestrune::system_screen();
    kestrune::NetworkWebClient network(settings.ca_file);
    OfflineWeb offline;
    const bool use_network =
        !QCoreApplication::arguments().contains(QStringLiteral("--offline-web"));
    kestrune::WebPort& web = use_network ? static_cast<kestrune::WebPort&>(network) : offline;
    kestrune::SystemFileDialogs files;
    kestrune::DesktopBrowser browser;
    kestrune::App app(settings, kestrune::Ports{messages, clipboard, *screen, web, files, browser},
                      QDir::currentPath());

    kestrune::bench::FirstPaintProbe probe(start, [&app] { return app.root; });
    application.installEventFilter(&probe);
    kestrune::bench::arm_watchdog(probe, 30000);

    app.start();
    return application.exec();
}

#include "app/program.h"

#include "app/app.h"
#include "app/instance.h"
#include "app/system_ports.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"
#include "platform/library_search.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include <memory>
#include <utility>
#include <vector>

namespace kestrune {

bool install_toolkit_translation(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    const QString name = QStringLiteral("qtbase_zh_CN");
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& folder : {here + QStringLiteral("/translations"), here,
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(name, folder)) {
            return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}

namespace {

// Qt's scaling variables, which apply even with its scaling switched off: KDE sets
// QT_SCREEN_SCALE_FACTORS for a scaled display, and QT_SCALE_FACTOR is common. The program
// starts without them and gives them back once Qt has read its settings, so that the programs
// it starts (the browser) still get them.
class ScalingSetAside {
  public:
    ScalingSetAside() {
        for (const char* name : kNames) {
            if (qEnvironmentVariableIsSet(name)) {
                m_saved.emplace_back(name, qgetenv(name));
                qunsetenv(name);
            }
        }
    }
    ~ScalingSetAside() {
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }
    ScalingSetAside(const ScalingSetAside&) = delete;
    ScalingSetAside& operator=(const ScalingSetAside&) = delete;

  private:
    static constexpr const char* kNames[] = {"QT_SCALE_FACTOR",
                                             "QT_SCREEN_SCALE_FACTORS",
                                             "QT_AUTO_SCREEN_SCALE_FACTOR",
                                             "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                             "QT_DEVICE_PIXEL_RATIO",
                                             "QT_USE_PHYSICAL_DPI"};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

}  // namespace

int run_program(int argc, char** argv) {
    // Before any library is loaded by name: none from the working folder.
    platform::restrict_library_search();
    // Every size the program sets is in screen pixels, and a capture has one pixel per screen
    // pixel; the program scales its fonts to the resolution itself.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    auto scaling = std::make_unique<ScalingSetAside>();
    QApplication application(argc, argv);
    scaling.reset();
    application.setQuitOnLastWindowClosed(false);
    // A start with an action (the desktop's own shortcut for it) hands it to the program that
    // runs and ends at once; with none running, this one starts and carries it out.
    const StartRequest request = start_request(QCoreApplication::arguments());
    if (!request.unknown.isEmpty()) {
        std::fprintf(stderr,
                     "kestrune-ocr: unknown option %s (known: --recognise, --screenshot, "
                     "--clipboard, --repeat)\n",
                     qPrintable(request.unknown));
        return 2;
    }
    const QString instance = instance_name();
    if (request.action && hand_to_running(instance, *request.action))
        return 0;
    install_toolkit_translation(application);

    // An installed program's system-wide file first; the one beside the executable (build
    // tree, Windows, a copied folder) overrides it key by key.
    DeploySettings settings = DeploySettings::compiled_defaults();
    if (const QString system = system_deploy_file(); !system.isEmpty()) {
        settings = load_deploy_settings(system, settings);
    }
    settings = load_deploy_settings(
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kDeployFileName)),
        settings);
    BoxMessages messages;
    SystemClipboard clipboard;
    const auto screen = system_screen();
    NetworkWebClient web(settings.ca_file);
    SystemFileDialogs files;
    DesktopBrowser browser;
    App app(settings, Ports{messages, clipboard, *screen, web, files, browser},
            QDir::currentPath());
    QObject::connect(&app, &App::mainWindowClosed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app.start();
    clipboard.set_owner(app.root);
    const InstanceServer server(instance, [&app](KeyAction action) { app.act(action); });
    if (request.action)
        QTimer::singleShot(0, &app, [&app, action = *request.action] { app.act(action); });
    return application.exec();
}

}  // namespace kestrune

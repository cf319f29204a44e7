#include "app/program.h"

#include "app/app.h"
#include "app/system_ports.h"
#include "core/deploy_settings.h"
#include "core/web_client.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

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

int run_program(int argc, char** argv) {
    // Every size the program sets is in screen pixels, and a capture has one pixel per screen
    // pixel; the program scales its fonts to the resolution itself.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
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
    SystemScreen screen;
    NetworkWebClient web(settings.ca_file);
    SystemFileDialogs files;
    DesktopBrowser browser;
    App app(settings, Ports{messages, clipboard, screen, web, files, browser}, QDir::currentPath());
    QObject::connect(&app, &App::mainWindowClosed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app.start();
    clipboard.set_owner(app.root);
    return application.exec();
}

}  // namespace kestrune

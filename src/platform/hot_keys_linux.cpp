// Keys from anywhere on Linux: X11's grabs, or the desktop portal's GlobalShortcuts on a
// Wayland desktop that offers them.

#include "platform/hot_keys.h"
#include "platform/hot_keys_x11.h"
#include "platform/portal_shortcuts.h"

#include <QtGui/qguiapplication_platform.h>
#include <QDBusConnection>
#include <QGuiApplication>

namespace kestrune::platform {

namespace {

xcb_connection_t* x_connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The portal is asked about its keys once a run: the answer does not change while it runs.
bool portal_keys() {
    static const bool offered = QGuiApplication::platformName() == QLatin1String("wayland") &&
                                portal_offers_shortcuts(QDBusConnection::sessionBus());
    return offered;
}

constexpr int kPortalAnswerMs = 30000;

}  // namespace

QString hot_keys_note() {
    if (x_connection() != nullptr || portal_keys())
        return QString();
    // Wayland gives no program the keys of others; the desktop's own shortcut settings can
    // start the program with an option, which the running one then carries out.
    return QGuiApplication::platformName() == QLatin1String("wayland")
               ? QStringLiteral(
                     "这个桌面不允许程序自行设置全局快捷键：请在桌面的快捷键设置中为命令 "
                     "kestrune-ocr --recognise（或 --screenshot、--clipboard、"
                     "--repeat）设置按键。")
               : QStringLiteral("当前桌面环境不支持全局快捷键。");
}

std::unique_ptr<HotKeys> system_hot_keys(std::function<void(int)> pressed, QString* why) {
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr && portal_keys()) {
        auto keys =
            portal_hot_keys(QDBusConnection::sessionBus(), std::move(pressed), kPortalAnswerMs);
        if (!keys && why != nullptr)
            *why = QStringLiteral("桌面的全局快捷键服务没有建立会话，请使用桌面自己的快捷键设置。");
        return keys;
    }
    if (connection == nullptr) {
        if (why != nullptr)
            *why = hot_keys_note();
        return nullptr;
    }
    return x11_hot_keys(connection, std::move(pressed));
}

}  // namespace kestrune::platform

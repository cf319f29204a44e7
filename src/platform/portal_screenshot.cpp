#include "platform/portal_screenshot.h"

#include "platform/portal_request.h"

#include <QDBusConnection>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace kestrune::platform {

namespace {

const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");

QString missing_portal(const QString& detail) {
    return QStringLiteral(
               "这个 Wayland 桌面没有提供截屏服务（%1）。请安装 "
               "xdg-desktop-portal 和适合本桌面的后端（如 xdg-desktop-portal-gnome、"
               "xdg-desktop-portal-kde 或 xdg-desktop-portal-wlr）后重试。")
        .arg(detail);
}

// The portal may answer after the limit, with a picture saved for a request nobody waits for
// any more: the file is removed when the answer comes, within a minute.
class LateAnswer : public QObject {
    Q_OBJECT
  public slots:
    void response(uint response_code, const QVariantMap& response_results) {
        const QUrl uri(response_results.value(QStringLiteral("uri")).toString());
        if (response_code == 0 && uri.isLocalFile())
            QFile::remove(uri.toLocalFile());
        deleteLater();
    }
};

constexpr int kLateAnswerMs = 60000;

}  // namespace

// One sign is enough: an empty WAYLAND_DISPLAY counts as unset, and the session type then decides.
bool wayland_session() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}

QImage portal_screenshot(const QDBusConnection& connection, int timeout_ms, QString* error) {
    QDBusConnection bus = connection;
    if (!bus.isConnected()) {
        *error = missing_portal(QStringLiteral("没有会话总线"));
        return {};
    }
    const PortalAnswer answer = portal_request(
        bus, kScreenshot, QStringLiteral("Screenshot"), {QString()},
        {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}}, timeout_ms);
    if (!answer.given) {
        if (!answer.call_error.isEmpty()) {
            *error = missing_portal(answer.call_error);
        } else {
            *error = QStringLiteral("截屏服务（xdg-desktop-portal）在 %1 秒内没有回应。")
                         .arg(timeout_ms / 1000.0);
            auto* late = new LateAnswer;
            for (const QString& path : answer.paths) {
                bus.connect(kPortalService, path, kPortalRequest, QStringLiteral("Response"), late,
                            SLOT(response(uint, QVariantMap)));
            }
            QTimer::singleShot(kLateAnswerMs, late, &QObject::deleteLater);
        }
        return {};
    }
    if (answer.code != 0) {
        // 1: the user cancelled; 2: refused or failed (GNOME asks once and remembers).
        *error = answer.code == 1 ? QStringLiteral("截屏请求已被取消。")
                                  : QStringLiteral(
                                        "桌面拒绝了截屏请求。请在桌面的隐私设置中"
                                        "允许本程序截屏后重试。");
        return {};
    }
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        *error = QStringLiteral("截屏服务没有给出本地图片文件（%1）。").arg(uri.toDisplayString());
        return {};
    }
    const QString path = uri.toLocalFile();
    QImageReader reader(path);
    QImage picture = reader.read();
    // Read or not, the file is the portal's copy for us alone: it does not stay behind in the
    // user's Pictures folder.
    QFile::remove(path);
    if (picture.isNull()) {
        *error = QStringLiteral("截屏服务给出的文件 %1 无法读取（%2）。")
                     .arg(path, reader.errorString());
        return {};
    }
    return picture;
}

QRect screen_part(QSize picture, const QRect& desktop, const QRect& screen) {
    // An empty desktop would mean dividing by zero below.
    if (desktop.isEmpty() || picture.isEmpty())
        return {};
    // The scale comes from the sizes, not from the screens. A desktop 3000 wide in a picture 4500
    // wide gives 1.5, so a screen at x 1000 with width 2000 covers columns 1500 to 4499, and its
    // left neighbour 0 to 1499. The 1 is subtracted because QRect's corners are inclusive.
    const double sx = double(picture.width()) / desktop.width();
    const double sy = double(picture.height()) / desktop.height();
    // Subtracting the desktop's origin first handles screens left of or above the primary one,
    // whose coordinates are negative.
    const auto x = [&](int v) { return int(std::lround((v - desktop.x()) * sx)); };
    const auto y = [&](int v) { return int(std::lround((v - desktop.y()) * sy)); };
    // Edges, not corners and sizes: neighbouring screens' parts meet without a gap or overlap.
    return QRect(QPoint(x(screen.x()), y(screen.y())),
                 QPoint(x(screen.x() + screen.width()) - 1, y(screen.y() + screen.height()) - 1))
        .intersected(QRect(QPoint(0, 0), picture));
}

}  // namespace kestrune::platform

#include "portal_screenshot.moc"

#include "platform/portal_screenshot.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace kestrune::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

QString missing_portal(const QString& detail) {
    return QStringLiteral(
               "这个 Wayland 桌面没有提供截屏服务（%1）。请安装 "
               "xdg-desktop-portal 和适合本桌面的后端（如 xdg-desktop-portal-gnome、"
               "xdg-desktop-portal-kde 或 xdg-desktop-portal-wlr）后重试。")
        .arg(detail);
}

// Receives the portal's answer to one request.
class Answer : public QObject {
    Q_OBJECT
  public:
    bool given = false;
    uint code = 0;
    QVariantMap results;

  signals:
    void arrived();

  public slots:
    void response(uint response_code, const QVariantMap& response_results) {
        if (given)
            return;
        given = true;
        code = response_code;
        results = response_results;
        emit arrived();
    }
};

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
    // The portal answers on a request object whose path it derives from our name and a token
    // of ours; the answer must be listened for before the call, or it may come first.
    const QString token = QStringLiteral("kestrune%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    Answer answer;
    QStringList listened;
    const auto listen = [&](const QString& path) {
        if (listened.contains(path))
            return;
        listened << path;
        bus.connect(kService, path, kRequest, QStringLiteral("Response"), &answer,
                    SLOT(response(uint, QVariantMap)));
    };
    listen(expected);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), false}};
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&answer, &Answer::arrived, &loop, &QEventLoop::quit);
    QString call_error;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeout_ms));
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            call_error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
            loop.quit();
        } else {
            // Older portals pick the request's path themselves.
            listen(reply.value().path());
        }
    });
    deadline.start(timeout_ms);
    if (!answer.given)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    for (const QString& path : listened) {
        bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &answer,
                       SLOT(response(uint, QVariantMap)));
    }

    if (!answer.given) {
        if (!call_error.isEmpty()) {
            *error = missing_portal(call_error);
        } else {
            *error = QStringLiteral("截屏服务（xdg-desktop-portal）在 %1 秒内没有回应。")
                         .arg(timeout_ms / 1000.0);
            auto* late = new LateAnswer;
            for (const QString& path : listened) {
                bus.connect(kService, path, kRequest, QStringLiteral("Response"), late,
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
    if (desktop.isEmpty() || picture.isEmpty())
        return {};
    const double sx = double(picture.width()) / desktop.width();
    const double sy = double(picture.height()) / desktop.height();
    const auto x = [&](int v) { return int(std::lround((v - desktop.x()) * sx)); };
    const auto y = [&](int v) { return int(std::lround((v - desktop.y()) * sy)); };
    // Edges, not corners and sizes: neighbouring screens' parts meet without a gap or overlap.
    return QRect(QPoint(x(screen.x()), y(screen.y())),
                 QPoint(x(screen.x() + screen.width()) - 1, y(screen.y() + screen.height()) - 1))
        .intersected(QRect(QPoint(0, 0), picture));
}

}  // namespace kestrune::platform

#include "portal_screenshot.moc"

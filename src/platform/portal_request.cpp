/*
 * Makes a portal request, whose answer comes later as a signal, look like one blocking call. It
 * listens for the Response, sends the call and runs a local event loop until the Response, a call
 * error or the deadline ends it. Answer holds the first Response, which is then copied into the
 * result. Other handlers of the program can run before the function returns.
 */
#include "platform/portal_request.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace kestrune::platform {

namespace {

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
        // Two paths may be listened on, so a second Response must not overwrite the first.
        if (given)
            return;
        given = true;
        code = response_code;
        results = response_results;
        emit arrived();
    }
};

}  // namespace

PortalAnswer portal_request(const QDBusConnection& connection, const QString& interface,
                            const QString& method, const QVariantList& arguments,
                            QVariantMap options, int timeout_ms) {
    QDBusConnection bus = connection;
    PortalAnswer out;
    // The portal answers on a request object whose path it derives from our name and a token
    // of ours; the answer must be listened for before the call, or it may come first.
    const QString token = QStringLiteral("kestrune%1").arg(QRandomGenerator::global()->generate());
    // A unique name such as :1.42 becomes 1_42, the form used in the request path.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    Answer answer;
    const auto listen = [&](const QString& path) {
        // The reply usually names the expected path again; connecting twice would deliver each
        // Response twice.
        if (out.paths.contains(path))
            return;
        out.paths << path;
        bus.connect(kPortalService, path, kPortalRequest, QStringLiteral("Response"), &answer,
                    SLOT(response(uint, QVariantMap)));
    };
    listen(expected);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
    for (const QVariant& argument : arguments)
        call << argument;
    options[QStringLiteral("handle_token")] = token;
    // The options go last, after the method's own arguments, as portal methods expect.
    call << options;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&answer, &Answer::arrived, &loop, &QEventLoop::quit);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeout_ms));
    // A good reply only names the request, so the wait goes on; an error ends it at once, as no
    // Response will follow.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            out.call_error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
            loop.quit();
        } else {
            // Older portals pick the request's path themselves.
            listen(reply.value().path());
        }
    });
    // One deadline covers both the call's reply and the Response.
    deadline.start(timeout_ms);
    // A quit() before exec() is lost, so an answer already received must skip the loop.
    if (!answer.given)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    for (const QString& path : out.paths) {
        bus.disconnect(kPortalService, path, kPortalRequest, QStringLiteral("Response"), &answer,
                       SLOT(response(uint, QVariantMap)));
    }
    // After a timeout given is false and call_error is empty, which is how a caller tells it from
    // a failed call.
    out.given = answer.given;
    out.code = answer.code;
    out.results = answer.results;
    return out;
}

}  // namespace kestrune::platform

#include "portal_request.moc"

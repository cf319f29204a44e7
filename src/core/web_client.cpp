/*
 * Turns Qt's asynchronous network calls into one blocking exchange by running a local event loop
 * until the reply finishes. The size check and the deadline both work the same way: they note
 * their reason in `refused` and abort the reply, which ends the loop through its finished signal.
 * The response is then built from `refused` first, from the HTTP status second and from the
 * network error last.
 */
#include "core/web_client.h"

#include "core/text_util.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace kestrune {

namespace {

// Qt keeps override cursors on a stack, so each push needs exactly one pop. Tying the pair to a
// scope covers every way out of fetch, and a copy would pop twice.
class WaitCursor {
  public:
    // The cast gives null under a plain QCoreApplication, where there is no cursor to set.
    WaitCursor() : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (m_active) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~WaitCursor() {
        if (m_active) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    bool m_active;
};

}  // namespace

NetworkWebClient::NetworkWebClient(const QString& ca_file) {
    if (ca_file.isEmpty()) {
        return;
    }
    // An unreadable file or one without a PEM certificate gives an empty list; the client stays
    // usable with the system's certificates.
    m_extra_ca = QSslCertificate::fromPath(ca_file, QSsl::Pem);
    if (m_extra_ca.isEmpty()) {
        diag(QStringLiteral("无法读取 CA 证书文件 %1，仅信任系统证书。").arg(ca_file));
    }
}

NetworkWebClient::~NetworkWebClient() = default;

HttpResponse NetworkWebClient::fetch(const HttpRequest& request) {
    // The manager belongs to the thread that makes it, so all calls on one client must come from
    // that thread.
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest req(request.url);
    // Redirects are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setTransferTimeout(request.timeout_ms);
    // Touching the TLS configuration loads the TLS backend; without an extra CA the default
    // serves, and a request that never connects (no network at start-up) costs nothing.
    if (!m_extra_ca.isEmpty() && request.url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extra_ca);
        req.setSslConfiguration(ssl);
    }
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
    }

    WaitCursor cursor;
    std::unique_ptr<QNetworkReply> reply(
        m_manager->sendCustomRequest(req, request.method, request.body));
    QString refused;
    if (!reply->isFinished()) {
        QEventLoop loop;
        // The loop is the context object of these connections, so they end with it, before the
        // locals their lambdas capture by reference go away.
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The announced length counts too, so an oversized body is refused before it comes.
        QObject::connect(
            reply.get(), &QNetworkReply::downloadProgress, &loop,
            [&](qint64 received, qint64 total) {
                // An unknown length is reported as -1 and never trips the second test. A body of
                // exactly max_reply_bytes passes; one byte more is refused.
                if (refused.isEmpty() &&
                    (received > request.max_reply_bytes || total > request.max_reply_bytes)) {
                    refused =
                        QStringLiteral("回复超过 %1 字节，已放弃").arg(request.max_reply_bytes);
                    reply->abort();
                }
            });
        QTimer deadline;
        deadline.setSingleShot(true);
        // A coarse timer may fire up to 5 % early, before the time the caller allowed.
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            if (refused.isEmpty()) {
                refused = QStringLiteral("%1 毫秒内未完成，已放弃").arg(request.deadline_ms);
                reply->abort();
            }
        });
        deadline.start(request.deadline_ms);
        // A quit sent before exec() is lost, so the loop must not start for a reply that has
        // already finished.
        if (!reply->isFinished()) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Must come before the status test: an aborted reply may already have a valid status, and its
    // cut-off body would otherwise pass as an answer.
    if (!refused.isEmpty()) {
        response.error = refused;
    } else if (status.isValid()) {
        response.arrived = true;
        response.status = status.toInt();
        response.body = reply->readAll();
    } else {
        response.error = reply->errorString();
        // The error text may quote the address, and with it a query holding keys.
        if (!request.url.query().isEmpty()) {
            response.error.replace(request.url.toString(),
                                   request.url.adjusted(QUrl::RemoveQuery).toString());
        }
    }
    return response;
}

}  // namespace kestrune

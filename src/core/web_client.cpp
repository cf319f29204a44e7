#include "core/web_client.h"

#include "core/text_util.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace kestrune {

void WebPort::fetch_later(const HttpRequest& request, QObject* context,
                          std::function<void(const HttpResponse&)> done) {
    const HttpResponse response = fetch(request);
    if (context) {
        done(response);
    }
}

namespace {

// How often a waiting call looks at its cancel flag: well inside what a user notices.
constexpr int kCancelPollMs = 20;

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

// The failures after which the caller may try another way than the server: it was never
// reached, or it never answered. Qt ends a transfer whose wait ran out as cancelled.
bool unreachable_error(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false;
    }
}

QNetworkRequest network_request(const HttpRequest& request,
                                const QList<QSslCertificate>& extra_ca) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setTransferTimeout(request.timeout_ms);
    // Touching the TLS configuration loads the TLS backend; without an extra CA the default
    // serves, and a request that never connects (no network at start-up) costs nothing.
    if (!extra_ca.isEmpty() && request.url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extra_ca);
        req.setSslConfiguration(ssl);
    }
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
    }
    return req;
}

// One request under its limits. The function given to on_finished() is called once, from the
// event loop, when the reply has ended for whatever reason; response() then tells what came
// of it.
class Exchange final : public QObject {
  public:
    Exchange(QNetworkAccessManager& manager, const HttpRequest& request,
             const QList<QSslCertificate>& extra_ca, QObject* parent = nullptr)
        : QObject(parent), m_request(request) {
        m_reply.reset(manager.sendCustomRequest(network_request(request, extra_ca), request.method,
                                                request.body));
        connect(m_reply.get(), &QNetworkReply::finished, this, &Exchange::end);
        // The announced length counts too, so an oversized body is refused before it comes.
        connect(
            m_reply.get(), &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) {
                if (received > m_request.max_reply_bytes || total > m_request.max_reply_bytes) {
                    give_up(
                        QStringLiteral("回复超过 %1 字节，已放弃").arg(m_request.max_reply_bytes),
                        Stop::TooLarge);
                }
            });
        m_deadline.setSingleShot(true);
        // A coarse timer may fire up to 5 % early, before the time the caller allowed.
        m_deadline.setTimerType(Qt::PreciseTimer);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            give_up(QStringLiteral("%1 毫秒内未完成，已放弃").arg(m_request.deadline_ms),
                    Stop::TimedOut);
        });
        m_deadline.start(m_request.deadline_ms);
        if (m_request.cancel) {
            connect(&m_poll, &QTimer::timeout, this, [this] {
                if (m_request.cancel->load()) {
                    give_up(QStringLiteral("已取消"), Stop::Cancelled);
                }
            });
            m_poll.start(kCancelPollMs);
        }
        if (m_reply->isFinished()) {
            QMetaObject::invokeMethod(this, &Exchange::end, Qt::QueuedConnection);
        }
    }

    ~Exchange() override {
        // A reply taken down unfinished must not call back into what is being destroyed.
        m_reply->disconnect(this);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    void on_finished(std::function<void()> finished) { m_finished = std::move(finished); }
    bool done() const { return m_done; }

    HttpResponse response() const {
        HttpResponse response;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!m_refused.isEmpty()) {
            response.error = m_refused;
            response.cancelled = m_stop == Stop::Cancelled;
            // A status line that came in time is an answer, however slow its body.
            response.unreachable = m_stop == Stop::TimedOut && !status.isValid();
        } else if (status.isValid()) {
            response.arrived = true;
            response.status = status.toInt();
            response.body = m_reply->readAll();
        } else {
            response.error = m_reply->errorString();
            response.unreachable = unreachable_error(m_reply->error());
            // The error text may quote the address, and with it a query holding keys.
            if (!m_request.url.query().isEmpty()) {
                response.error.replace(m_request.url.toString(),
                                       m_request.url.adjusted(QUrl::RemoveQuery).toString());
            }
        }
        return response;
    }

  private:
    enum class Stop { None, TooLarge, TimedOut, Cancelled };

    void give_up(const QString& why, Stop stop) {
        if (m_stop == Stop::None && !m_done) {
            m_stop = stop;
            m_refused = why;
            m_reply->abort();
        }
    }

    void end() {
        if (m_done) {
            return;
        }
        m_done = true;
        m_deadline.stop();
        m_poll.stop();
        if (m_finished) {
            m_finished();
        }
    }

    HttpRequest m_request;
    std::function<void()> m_finished;
    std::unique_ptr<QNetworkReply> m_reply;
    QTimer m_deadline;
    QTimer m_poll;
    Stop m_stop = Stop::None;
    QString m_refused;
    bool m_done = false;
};

HttpResponse cancelled_response() {
    HttpResponse response;
    response.error = QStringLiteral("已取消");
    response.cancelled = true;
    return response;
}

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

QNetworkAccessManager& NetworkWebClient::manager() {
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_later = std::make_unique<QObject>();
    }
    return *m_manager;
}

HttpResponse NetworkWebClient::fetch(const HttpRequest& request) {
    if (request.cancel && request.cancel->load()) {
        return cancelled_response();
    }
    WaitCursor cursor;
    QEventLoop loop;
    Exchange exchange(manager(), request, m_extra_ca);
    exchange.on_finished([&loop] { loop.quit(); });
    if (!exchange.done()) {
        // With a cancel flag the key or button that sets it must get through; the caller
        // filters the rest of the user's input.
        loop.exec(request.cancel ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    return exchange.response();
}

void NetworkWebClient::fetch_later(const HttpRequest& request, QObject* context,
                                   std::function<void(const HttpResponse&)> done) {
    QNetworkAccessManager& network = manager();  // makes m_later too
    auto* exchange = new Exchange(network, request, m_extra_ca, m_later.get());
    exchange->on_finished([exchange, alive = QPointer<QObject>(context), done = std::move(done)] {
        const HttpResponse response = exchange->response();
        exchange->deleteLater();
        if (alive) {
            done(response);
        }
    });
}

}  // namespace kestrune

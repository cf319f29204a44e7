#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QObject;

namespace kestrune {

// Size limit for the replies of the recognition and translation services, which carry text.
inline constexpr qint64 kServiceReplyBytes = 32 * 1024 * 1024;
// Overall limit for one call of those services.
inline constexpr int kServiceDeadlineMs = 60000;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Limit for establishing the connection and for each wait for response data.
    int timeout_ms = 10000;
    // Limit for the whole exchange: a server that sends a byte now and then would otherwise
    // hold the call for ever, since every byte restarts the wait above.
    int deadline_ms = 30000;
    // Bodies above this size are not taken: the call fails as if nothing had arrived.
    qint64 max_reply_bytes = 64 * 1024;
    // When given, setting it ends the call at once, as stopped by the user. The wait then
    // takes user input, so that the key or button which sets it can be pressed: the caller
    // filters what else the user does meanwhile.
    std::shared_ptr<std::atomic<bool>> cancel;
};

struct HttpResponse {
    bool arrived = false;  // a status line came back (whatever the status)
    int status = 0;
    QByteArray body;
    QString error;  // why nothing arrived; never holds the request's query
    // Nothing arrived because the request's cancel flag was set.
    bool cancelled = false;
    // Nothing arrived because the server could not be reached: the name does not resolve,
    // there is no route, the connection is refused or closed, or no answer came within the
    // limits. A failed TLS handshake or a reply over the size limit is no such failure.
    bool unreachable = false;
};

// Every web call of the program goes through this, so tests can answer it.
class WebPort {
  public:
    virtual ~WebPort() = default;
    // Synchronous: returns when the answer is in, or a limit of the request has passed, or
    // the reply outgrows its size limit, or the request's cancel flag is set. While it waits
    // the program repaints but takes no user input (unless the request carries a cancel
    // flag), and shows a wait cursor.
    virtual HttpResponse fetch(const HttpRequest& request) = 0;
    // Asynchronous, for a call nobody waits for: `done` gets the answer when it is in (or a
    // limit has passed), unless `context` is gone by then; the program takes input meanwhile,
    // and the request's cancel flag is not looked at. This one answers at once with fetch(),
    // which suits a port that never waits.
    virtual void fetch_later(const HttpRequest& request, QObject* context,
                             std::function<void(const HttpResponse&)> done);
};

// The real thing over Qt Network. TLS certificates are always verified; the certificates of
// `ca_file`, when given, are trusted besides the system's.
class NetworkWebClient final : public WebPort {
  public:
    explicit NetworkWebClient(const QString& ca_file = QString());
    ~NetworkWebClient() override;
    HttpResponse fetch(const HttpRequest& request) override;
    void fetch_later(const HttpRequest& request, QObject* context,
                     std::function<void(const HttpResponse&)> done) override;

  private:
    QNetworkAccessManager& manager();

    QList<QSslCertificate> m_extra_ca;
    // Made on first use. Every request of one client carries the same TLS settings, so the
    // connections the manager keeps (and the TLS settings it remembers per host) can be
    // reused safely: the token and recognition requests share one handshake.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Holds the calls of fetch_later() still under way; gone before the manager they use.
    std::unique_ptr<QObject> m_later;
};

}  // namespace kestrune

#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace kestrune {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Limit for establishing the connection and for each wait for response data.
    int timeout_ms = 10000;
};

struct HttpResponse {
    bool arrived = false;  // a status line came back (whatever the status)
    int status = 0;
    QByteArray body;
    QString error;  // why nothing arrived; never holds the request's query
};

// Every web call of the program goes through this, so tests can answer it.
class WebPort {
  public:
    virtual ~WebPort() = default;
    // Synchronous: returns when the answer is in or a limit has passed. While it waits the
    // program repaints but takes no user input, and shows a wait cursor.
    virtual HttpResponse fetch(const HttpRequest& request) = 0;
};

// The real thing over Qt Network. TLS certificates are always verified; the certificates of
// `ca_file`, when given, are trusted besides the system's.
class NetworkWebClient final : public WebPort {
  public:
    explicit NetworkWebClient(const QString& ca_file = QString());
    ~NetworkWebClient() override;
    HttpResponse fetch(const HttpRequest& request) override;

  private:
    QList<QSslCertificate> m_extra_ca;
    // Made on first use. Every request of one client carries the same TLS settings, so the
    // connections the manager keeps (and the TLS settings it remembers per host) can be
    // reused safely: the token and recognition requests share one handshake.
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

}  // namespace kestrune

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kestrune::test {

// Runs tests/support/fake_https_server.py: an HTTPS server on loopback with a throwaway CA,
// answering from a script and recording every request.
class FakeHttpsServer {
  public:
    FakeHttpsServer();
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    bool running() const { return m_port > 0; }
    // Path (without query) -> array of replies, see the script's documentation.
    void set_script(const QJsonObject& routes);
    QString ca_file() const;
    int port() const { return m_port; }
    QString base_url() const;  // https://127.0.0.1:PORT
    QJsonArray requests() const;
    // The requests on one path (without query) from the index-th request on.
    QJsonArray requests_on(const QString& path, qsizetype from = 0) const;

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// One scripted reply.
QJsonObject reply(int status, const QByteArray& body);

}  // namespace kestrune::test

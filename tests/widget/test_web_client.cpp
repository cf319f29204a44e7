#include "app/web_client.h"
#include "support/fake_https.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

class WebClientTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY2(m_server.running(), "the fake HTTPS server did not start");
        m_server.set_script(QJsonObject{
            {"/ok", QJsonArray{reply(200, "hello")}},
            {"/missing", QJsonArray{reply(404, R"({"newversion": 1.1})")}},
            {"/moved", QJsonArray{QJsonObject{{"status", 302}, {"redirect", "/ok"}, {"body", ""}}}},
            {"/echo", QJsonArray{reply(201, "posted")}},
            {"/hang", QJsonArray{QJsonObject{{"hang", true}}}},
        });
    }

    void answers_data();
    void answers();
    void untrusted_certificate_is_refused();
    void post_sends_body_and_headers();
    void silent_server_hits_the_limit();

  private:
    FakeHttpsServer m_server;
};

void WebClientTest::answers_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("ok") << "/ok" << 200 << QByteArray("hello");
    QTest::newRow("error status still arrives")
        << "/missing" << 404 << QByteArray(R"({"newversion": 1.1})");
    QTest::newRow("redirect followed") << "/moved" << 200 << QByteArray("hello");
}

void WebClientTest::answers() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + path);
    const HttpResponse response = client.fetch(request);
    QVERIFY2(response.arrived, qPrintable(response.error));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
}

void WebClientTest::untrusted_certificate_is_refused() {
    const qsizetype before = m_server.requests().size();
    NetworkWebClient client;  // only the system's CAs
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + "/ok?client_secret=s3cr3t");
    const HttpResponse response = client.fetch(request);
    QVERIFY(!response.arrived);
    QVERIFY(!response.error.isEmpty());
    QVERIFY(!response.error.contains("s3cr3t"));
    QCOMPARE(m_server.requests().size(), before);
    // A client that trusts the CA is not affected by the refused one before it.
    NetworkWebClient trusting(m_server.ca_file());
    QVERIFY(trusting.fetch(request).arrived);
}

void WebClientTest::post_sends_body_and_headers() {
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_server.base_url() + "/echo?access_token=abc");
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    request.body = "image=a%2Bb%3D";
    const HttpResponse response = client.fetch(request);
    QCOMPARE(response.status, 201);
    const QJsonObject seen = m_server.requests().last().toObject();
    QCOMPARE(seen["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(seen["path"].toString(), QStringLiteral("/echo"));
    QCOMPARE(seen["query"].toString(), QStringLiteral("access_token=abc"));
    QCOMPARE(seen["headers"].toObject()["content-type"].toString(),
             QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(QByteArray::fromHex(seen["body_hex"].toString().toLatin1()),
             QByteArray("image=a%2Bb%3D"));
}

void WebClientTest::silent_server_hits_the_limit() {
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + "/hang");
    request.timeout_ms = 300;
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = client.fetch(request);
    QVERIFY(!response.arrived);
    // Generous bound: only shows the call gives up rather than waiting for ever.
    QVERIFY(timer.elapsed() < 20000);
}

QTEST_GUILESS_MAIN(WebClientTest)
#include "test_web_client.moc"

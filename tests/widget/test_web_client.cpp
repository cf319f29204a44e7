/*
 * Fetches from a fake HTTPS server through NetworkWebClient and checks what comes back, what the
 * server saw and when the client gives up. The server's script is set once and shared by all
 * tests, each of which makes its own client. Requests pile up in the server's log, so tests
 * compare its length with an earlier one or read the last entry right after a fetch. fetch()
 * blocks until the reply or a failure, which lets the tests time it from outside.
 */
#include "core/web_client.h"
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
        // Several tests fetch /ok and expect the same answer each time, so a list with one reply
        // must serve repeated requests.
        m_server.set_script(QJsonObject{
            {"/ok", QJsonArray{reply(200, "hello")}},
            {"/missing", QJsonArray{reply(404, R"({"newversion": 1.1})")}},
            {"/moved", QJsonArray{QJsonObject{{"status", 302}, {"redirect", "/ok"}, {"body", ""}}}},
            {"/echo", QJsonArray{reply(201, "posted")}},
            {"/hang", QJsonArray{QJsonObject{{"hang", true}}}},
            {"/dribble", QJsonArray{QJsonObject{{"dribble", 0.2}}}},
            {"/endless", QJsonArray{QJsonObject{{"endless", true}}}},
        });
    }

    void answers_data();
    void answers();
    void untrusted_certificate_is_refused();
    void post_sends_body_and_headers();
    void silent_server_hits_the_limit();
    void reply_limits_data();
    void reply_limits();

  private:
    FakeHttpsServer m_server;
};

void WebClientTest::answers_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("ok") << "/ok" << 200 << QByteArray("hello");
    // An error status is still an answer: arrived is true and the body is kept, leaving the caller
    // to judge the status.
    QTest::newRow("error status still arrives")
        << "/missing" << 404 << QByteArray(R"({"newversion": 1.1})");
    // The status is that of the target, 200, and the 302 doesn't show.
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
    // Checked first so that a failed fetch prints its error instead of a bare status mismatch.
    QVERIFY2(response.arrived, qPrintable(response.error));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
}

void WebClientTest::untrusted_certificate_is_refused() {
    // The unchanged count at the end shows that the client broke off in the TLS handshake, before
    // it sent the request with its query.
    const qsizetype before = m_server.requests().size();
    NetworkWebClient client;  // only the system's CAs
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + "/ok?client_secret=s3cr3t");
    const HttpResponse response = client.fetch(request);
    QVERIFY(!response.arrived);
    QVERIFY(!response.error.isEmpty());
    // Error texts may be shown or logged, so the query's value must not turn up in them.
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
    // The escapes must arrive as they are: a client that decoded or re-encoded the body would send
    // other bytes than %2B and %3D.
    request.body = "image=a%2Bb%3D";
    const HttpResponse response = client.fetch(request);
    QCOMPARE(response.status, 201);
    // The entry is this POST only because no other fetch comes in between.
    const QJsonObject seen = m_server.requests().last().toObject();
    QCOMPARE(seen["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(seen["path"].toString(), QStringLiteral("/echo"));
    QCOMPARE(seen["query"].toString(), QStringLiteral("access_token=abc"));
    QCOMPARE(seen["headers"].toObject()["content-type"].toString(),
             QStringLiteral("application/x-www-form-urlencoded"));
    // The log holds the body as hex, so the comparison is byte for byte.
    QCOMPARE(QByteArray::fromHex(seen["body_hex"].toString().toLatin1()),
             QByteArray("image=a%2Bb%3D"));
}

void WebClientTest::silent_server_hits_the_limit() {
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + "/hang");
    // Replaces the default, so the bounds on the elapsed time below depend on this value.
    request.timeout_ms = 300;
    const qsizetype before = m_server.requests().size();
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = client.fetch(request);
    const qint64 elapsed = timer.elapsed();
    QVERIFY(!response.arrived);
    // The request got through, so it was the wait for the answer that ran out.
    QCOMPARE(m_server.requests().size(), before + 1);
    // Not before the limit (less the 5 % a coarse timer may fire early, and some more), and
    // well before the request's default (10 s) or the program's shortest limit (5 s): ten
    // times the limit leaves room for a busy machine's handshake and scheduling.
    QVERIFY2(elapsed >= 270, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void WebClientTest::reply_limits_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("max_bytes");
    QTest::addColumn<int>("deadline_ms");
    QTest::addColumn<bool>("arrives");
    QTest::addColumn<QString>("why");
    // The limit is inclusive: hello has 5 bytes and passes at 5, while the next row refuses it at
    // 4.
    QTest::newRow("body at the size limit") << "/ok" << qint64(5) << 20000 << true << QString();
    QTest::newRow("body over the size limit")
        << "/ok" << qint64(4) << 20000 << false << QStringLiteral("回复超过 4 字节，已放弃");
    // 1 << 20 is the 1048576 in the message. The 20 s deadline is far off, so the size is what
    // ends this one.
    QTest::newRow("body without end") << "/endless" << qint64(1 << 20) << 20000 << false
                                      << QStringLiteral("回复超过 1048576 字节，已放弃");
    // A byte every 0.2 s never lets the 1 s wait for data run out; the deadline ends it.
    QTest::newRow("body dribbled") << "/dribble" << qint64(1 << 20) << 1500 << false
                                   << QStringLiteral("1500 毫秒内未完成，已放弃");
}

void WebClientTest::reply_limits() {
    QFETCH(QString, path);
    QFETCH(qint64, max_bytes);
    QFETCH(int, deadline_ms);
    QFETCH(bool, arrives);
    QFETCH(QString, why);
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + path);
    // Limits the wait for data, not the whole transfer, which deadline_ms bounds.
    request.timeout_ms = 1000;
    request.deadline_ms = deadline_ms;
    request.max_reply_bytes = max_bytes;
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = client.fetch(request);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(response.arrived, arrives);
    // Compared exactly, so a reply that arrives must leave the error empty, and a refused one must
    // name the limit that it broke.
    QCOMPARE(response.error, why);
    if (arrives) {
        QCOMPARE(response.body, QByteArray("hello"));
    } else {
        // The part received before the client gave up is dropped, so a caller can't take it for a
        // full reply.
        QVERIFY(response.body.isEmpty());
    }
    if (path == "/dribble") {
        // With a deadline of 1500 ms the fetch must take at least 1425 ms, as a coarse timer may
        // fire 5 % early, and less than 4500 ms.
        QVERIFY2(elapsed >= deadline_ms * 95 / 100, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < deadline_ms + 3000, qPrintable(QString::number(elapsed)));
    }
}

// No window is needed, but Qt's network classes need the application object that this creates.
QTEST_GUILESS_MAIN(WebClientTest)
#include "test_web_client.moc"

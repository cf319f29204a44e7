/*
 * Exercises NetworkWebClient over real HTTPS connections to a fake server on this machine: what
 * comes back, what is sent, and how a request ends when the server is silent, slow, endless or not
 * trusted. initTestCase() scripts one behaviour per path, and that script stays for the whole run.
 * Each test makes its own client and HttpRequest, calls fetch() or fetch_later(), and reads the
 * flags and the error text of the HttpResponse. Several tests also compare the length of the
 * server's log before and after, to tell a request that got through from one that was never sent.
 */
#include "core/web_client.h"
#include "support/fake_https.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A loopback port nothing listens on.
int closed_port() {
    // The system picks a free port, and the listener closes when `probe` goes out of scope, so
    // later connections to that port are refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

class WebClientTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QVERIFY2(m_server.running(), "the fake HTTPS server did not start");
        // Shared by all tests, none of which replaces it, so a change to one path here touches
        // each test that names it.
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
    void failures_tell_unreachable_from_the_rest_data();
    void failures_tell_unreachable_from_the_rest();
    void cancel_flag_ends_the_wait();
    void later_answers_from_the_event_loop();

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

// `arrived` says that an answer came, not that it was a good one: the 404 row has it set, with
// status and body passed on.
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

// The certificate is refused during the TLS handshake, before any HTTP is sent, so the server's
// log does not grow. The secret in the query must not turn up in the error text, which may be
// shown or logged.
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
    // Already percent-encoded. The client must send it as it is; encoding it again would turn %2B
    // into %252B.
    request.body = "image=a%2Bb%3D";
    const HttpResponse response = client.fetch(request);
    QCOMPARE(response.status, 201);
    // fetch() has returned with the reply by now, so the last entry in the log is the request just
    // made.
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

// `why` is the exact error text, with the limit that was hit in it; it is empty where the reply
// arrives.
void WebClientTest::reply_limits_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("max_bytes");
    QTest::addColumn<int>("deadline_ms");
    QTest::addColumn<bool>("arrives");
    QTest::addColumn<QString>("why");
    // "hello" has 5 bytes, so a limit of 5 still lets it through and the 4 of the next row does
    // not: the limit itself is allowed.
    QTest::newRow("body at the size limit") << "/ok" << qint64(5) << 20000 << true << QString();
    QTest::newRow("body over the size limit")
        << "/ok" << qint64(4) << 20000 << false << QStringLiteral("回复超过 4 字节，已放弃");
    // 1 << 20 is the 1048576 of the message. The 20 s deadline is far away, so the size has to end
    // this one.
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
    // Limits the wait for the next data, while deadline_ms limits the request as a whole.
    request.timeout_ms = 1000;
    request.deadline_ms = deadline_ms;
    request.max_reply_bytes = max_bytes;
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = client.fetch(request);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(response.arrived, arrives);
    QCOMPARE(response.error, why);
    if (arrives) {
        QCOMPARE(response.body, QByteArray("hello"));
    } else {
        // What had come in before the limit is dropped, so a caller cannot mistake part of a reply
        // for all of it.
        QVERIFY(response.body.isEmpty());
    }
    if (path == "/dribble") {
        // For a deadline of 1500 the bounds are 1425 ms, leaving 5 % for a timer that fires early,
        // and 4500 ms.
        QVERIFY2(elapsed >= deadline_ms * 95 / 100, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < deadline_ms + 3000, qPrintable(QString::number(elapsed)));
    }
}

// What the caller may act on: a server out of reach (a name that does not resolve, a refused
// connection, no answer within the limits) against one that answered, however badly, or one
// that cannot be trusted.
void WebClientTest::failures_tell_unreachable_from_the_rest_data() {
    QTest::addColumn<QString>("url");  // "fake" in front: the fake server's base address
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("arrives");
    QTest::addColumn<bool>("unreachable");
    // The top-level domain .invalid is reserved and never resolves, so the row does not depend on
    // a real host.
    QTest::newRow("name does not resolve")
        << QStringLiteral("https://ocr.kestrune.invalid/ok") << true << false << true;
    QTest::newRow("connection refused")
        << QStringLiteral("https://127.0.0.1:%1/ok").arg(closed_port()) << true << false << true;
    QTest::newRow("no answer within the limit")
        << QStringLiteral("fake/hang") << true << false << true;
    // The server was reached but refused, so it counts as neither arrived nor unreachable.
    QTest::newRow("untrusted certificate") << QStringLiteral("fake/ok") << false << false << false;
    QTest::newRow("error status") << QStringLiteral("fake/missing") << true << true << false;
    QTest::newRow("reply over the size limit")
        << QStringLiteral("fake/endless") << true << false << false;
    // The status line came in time: an answer, however slow the body that follows.
    QTest::newRow("body dribbled past the deadline")
        << QStringLiteral("fake/dribble") << true << false << false;
}

void WebClientTest::failures_tell_unreachable_from_the_rest() {
    QFETCH(QString, url);
    QFETCH(bool, trusted);
    QFETCH(bool, arrives);
    QFETCH(bool, unreachable);
    NetworkWebClient client(trusted ? m_server.ca_file() : QString());
    HttpRequest request;
    // mid(4) drops the word "fake": "fake/hang" becomes the base address followed by "/hang".
    // Other addresses are used as given.
    request.url =
        QUrl(url.startsWith(QLatin1String("fake")) ? m_server.base_url() + url.mid(4) : url);
    // Each limit ends a different row: 500 ms without data stops /hang, the size stops /endless,
    // and the 1500 ms deadline stops /dribble, whose bytes come too often for the first limit.
    request.timeout_ms = 500;
    request.deadline_ms = 1500;
    request.max_reply_bytes = 1 << 20;
    const HttpResponse response = client.fetch(request);
    QCOMPARE(response.arrived, arrives);
    QCOMPARE(response.unreachable, unreachable);
    QVERIFY(!response.cancelled);
    if (!arrives) {
        QVERIFY(!response.error.isEmpty());
    }
}

// The request keeps its default limit of 10 s, so an end soon after the flag is set can only come
// from the flag. Cancelling is reported apart from failure: `cancelled` is set and `unreachable`
// is not.
void WebClientTest::cancel_flag_ends_the_wait() {
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + "/hang");
    // Held by a shared pointer, so copies of the request see the same flag.
    request.cancel = std::make_shared<std::atomic<bool>>(false);
    const qsizetype before = m_server.requests().size();
    QElapsedTimer since_set;
    // The timer belongs to this thread and fires only if fetch() runs an event loop while it
    // waits.
    QTimer::singleShot(300, [&] {
        since_set.start();
        request.cancel->store(true);
    });
    const HttpResponse response = client.fetch(request);
    // The timer is valid only once the callback has run, so a fetch() that returned before the
    // flag was set fails here.
    QVERIFY(since_set.isValid());
    QVERIFY2(since_set.elapsed() < 500, qPrintable(QString::number(since_set.elapsed())));
    QVERIFY(!response.arrived);
    QVERIFY(response.cancelled);
    QVERIFY(!response.unreachable);
    QCOMPARE(response.error, QStringLiteral("已取消"));
    QCOMPARE(m_server.requests().size(), before + 1);
    // A flag already set sends nothing at all.
    const HttpResponse again = client.fetch(request);
    QVERIFY(again.cancelled);
    QCOMPARE(m_server.requests().size(), before + 1);
}

// The callback writes to a local variable by reference, so the test must not end before it has
// run; the wait below sees to that and runs the event loop that delivers the answer.
void WebClientTest::later_answers_from_the_event_loop() {
    NetworkWebClient client(m_server.ca_file());
    HttpRequest request;
    request.url = QUrl(m_server.base_url() + "/ok");
    QObject context;
    std::optional<HttpResponse> got;
    client.fetch_later(request, &context, [&](const HttpResponse& response) { got = response; });
    QVERIFY(!got);  // the call returned before the answer
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
    QVERIFY2(got->arrived, qPrintable(got->error));
    QCOMPARE(got->status, 200);
    QCOMPARE(got->body, QByteArray("hello"));
}

// Needs an event loop but no windows, so it runs on QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(WebClientTest)
#include "test_web_client.moc"

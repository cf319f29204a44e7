/*
 * Runs the OCR client end to end over real HTTPS against a local fake service, and checks both the
 * requests it sends and what it leaves in the main pane. Each test scripts the server's replies by
 * path, calls baidu_ocr() and then reads the pane and the server's list of requests. A call first
 * asks for a token and then, only if it got one, sends the picture for recognition. The server is
 * shared by all tests, while the app and its web client are built anew for each row.
 */
#include "app/app.h"
#include "app/pane.h"
#include "services/ocr_client.h"
#include "support/fake_https.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QUrlQuery>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The token holds "/", "+" and "=", which must survive being put into the recognition request's
// query.
const QByteArray kToken = R"({"access_token": "24.tok/en+1=", "expires_in": 2592000})";
const QByteArray kThreeLines =
    R"({"log_id": 1, "words_result_num": 3, "words_result": [{"words": "A"}, {"words": "B"}, {"words": "C"}]})";

// Bytes whose Base64 text holds "+", "/" and "=".
const QByteArray kImage = QByteArray::fromHex("fbffbf89504e470d0a1a0a00fe");

}  // namespace

// initTestCase() runs once and fails the run early if the server is not up; init() and cleanup()
// run around every data row. cleanup() destroys the app, whose web handler uses m_client, before
// the next init() replaces that client.
class OcrClientTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY2(m_server.running(), "the fake HTTPS server did not start"); }
    void init();
    void cleanup() { m_t.reset(); }

    void replies_data();
    void replies();
    void token_failures_send_no_recognition_data();
    void token_failures_send_no_recognition();
    void requests_are_as_the_service_expects();
    void key_values_cannot_add_parameters();

  private:
    QJsonArray requests_on(const QString& path) const;

    FakeHttpsServer m_server;
    std::unique_ptr<TestApp> m_t;
    std::unique_ptr<NetworkWebClient> m_client;
    qsizetype m_seen_before = 0;
};

// Points the app at the server's port on this machine and gives the client the server's own
// certificate authority, without which the TLS handshake would be refused.
void OcrClientTest::init() {
    DeploySettings settings = service_settings();
    settings.api_host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    settings.ca_file = m_server.ca_file();
    m_t = std::make_unique<TestApp>(settings);
    m_client = std::make_unique<NetworkWebClient>(settings.ca_file);
    // Real HTTPS to the fake service; only the limits are shortened, so that a service that
    // never answers does not hold the test for the program's full limit.
    m_t->web.answer = [this](const HttpRequest& request) {
        // The version probe sent by start() gets an empty response here and never reaches the
        // server.
        if (request.url.path() == QLatin1String("/down/ocr_updata.json")) {
            return HttpResponse{};
        }
        // Only the copy is shortened, so the request recorded by the fake port keeps the program's
        // own limit for replies() to check. qMin leaves a limit already below 1500 ms as it is.
        HttpRequest shortened = request;
        shortened.timeout_ms = qMin(request.timeout_ms, 1500);
        return m_client->fetch(shortened);
    };
    m_t->app->start();
    // Drops the probe, so that counts in the tests cover only what baidu_ocr() sends.
    m_t->web.requests.clear();
    // The server's list grows over the whole run. Remembering its length lets requests_on() skip
    // what earlier rows sent.
    m_seen_before = m_server.requests().size();
}

QJsonArray OcrClientTest::requests_on(const QString& path) const {
    return m_server.requests_on(path, m_seen_before);
}

// Two kinds of failure are told apart: an HTTP status of 400 or above leaves the pane empty, while
// a missing or unusable answer puts the service error text there.
void OcrClientTest::replies_data() {
    QTest::addColumn<QJsonObject>("recognition");
    QTest::addColumn<QString>("pane");

    QTest::newRow("three lines") << reply(200, kThreeLines) << QStringLiteral("A\nB\nC\n");
    QTest::newRow("nothing recognised")
        << reply(200, R"({"words_result": [], "words_result_num": 0})")
        << QStringLiteral("无法识别图片。");
    QTest::newRow("error object with status 200")
        << reply(200, R"({"error_code": 110, "error_msg": "Access token invalid"})")
        << kServiceError;
    // The status boundary: 400 and above end the call with an empty pane, while any status
    // below it has its body read, the success codes other than 200 included.
    QTest::newRow("status 400") << reply(400, kThreeLines) << QString();
    // The body is a proper error object, yet the pane stays empty: the status decides before the
    // body is read.
    QTest::newRow("status 500") << reply(500, R"({"error_code": 282000})") << QString();
    QTest::newRow("status 206 with lines")
        << reply(206, kThreeLines) << QStringLiteral("A\nB\nC\n");
    QTest::newRow("status 399 with lines")
        << reply(399, kThreeLines) << QStringLiteral("A\nB\nC\n");
    QTest::newRow("not JSON") << reply(200, "<html>busy</html>") << kServiceError;
    // One bad entry spoils the whole result; the good line "A" before it must not be shown on its
    // own.
    QTest::newRow("line without words")
        << reply(200, R"({"words_result": [{"words": "A"}, {"location": {}}]})") << kServiceError;
    QTest::newRow("words of the wrong type")
        << reply(200, R"({"words_result": [{"words": 12}]})") << kServiceError;
    QTest::newRow("words_result not an array")
        << reply(200, R"({"words_result": "A"})") << kServiceError;
    QTest::newRow("never answers") << QJsonObject{{"hang", true}} << kServiceError;
}

void OcrClientTest::replies() {
    QFETCH(QJsonObject, recognition);
    QFETCH(QString, pane);
    m_server.set_script({{"/oauth/2.0/token", QJsonArray{reply(200, kToken)}},
                         {"/rest/2.0/ocr/v1/general_basic", QJsonArray{recognition}}});
    App& a = *m_t->app;
    // Pane and clipboard start with known text, so an emptied pane can be told from one never
    // written to, and a changed clipboard is noticed.
    a.text_bottom->setPlainText(QStringLiteral("whatever stood here before"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    a.baidu_ocr(kImage);
    QCOMPARE(a.text_bottom->toPlainText(), pane);
    // Exactly one, also in the failing rows: recognition is not tried again.
    QCOMPARE(requests_on("/rest/2.0/ocr/v1/general_basic").size(), 1);
    // The client itself never touches the clipboard or the layout.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(m_t->messages.boxes.empty());
    // Both requests carry the program's own limit (the shortening above is the test's).
    QCOMPARE(m_t->web.requests.size(), std::size_t(2));
    for (const HttpRequest& request : m_t->web.requests) {
        QCOMPARE(request.timeout_ms, kOcrTimeoutMs);
    }
}

// Unlike a failed recognition, a token request refused with status 400 or 401 shows the service
// error text and not an empty pane. The first row carries a good token, so there only the status
// can be the reason.
void OcrClientTest::token_failures_send_no_recognition_data() {
    QTest::addColumn<QJsonObject>("token");
    QTest::newRow("status 400") << reply(400, kToken);
    QTest::newRow("status 401") << reply(
        401, R"({"error": "invalid_client", "error_description": "unknown client id"})");
    QTest::newRow("no access_token") << reply(200, R"({"expires_in": 1})");
    QTest::newRow("not JSON") << reply(200, "oops");
    QTest::newRow("never answers") << QJsonObject{{"hang", true}};
}

void OcrClientTest::token_failures_send_no_recognition() {
    QFETCH(QJsonObject, token);
    m_server.set_script({{"/oauth/2.0/token", QJsonArray{token}},
                         {"/rest/2.0/ocr/v1/general_basic", QJsonArray{reply(200, kThreeLines)}}});
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("before"));
    a.baidu_ocr(kImage);
    QCOMPARE(a.text_bottom->toPlainText(), kServiceError);
    QCOMPARE(requests_on("/oauth/2.0/token").size(), 1);
    QCOMPARE(requests_on("/rest/2.0/ocr/v1/general_basic").size(), 0);
}

void OcrClientTest::requests_are_as_the_service_expects() {
    m_server.set_script({{"/oauth/2.0/token", QJsonArray{reply(200, kToken)}},
                         {"/rest/2.0/ocr/v1/general_basic", QJsonArray{reply(200, kThreeLines)}}});
    App& a = *m_t->app;
    // Set after start(), so these values replace the configured keys for this call.
    a.client_id = QStringLiteral("ApiKey0123456789abcdefgh");
    a.secret = QStringLiteral("Secret0123456789abcdefghijklmnop");
    a.baidu_ocr(kImage);

    const QJsonArray tokens = requests_on("/oauth/2.0/token");
    QCOMPARE(tokens.size(), 1);
    const QJsonObject token = tokens[0].toObject();
    QCOMPARE(token["method"].toString(), QStringLiteral("GET"));
    // Compared as sent, so the order of the parameters matters too. These keys contain nothing
    // that needs escaping.
    QCOMPARE(token["query"].toString(),
             QStringLiteral("grant_type=client_credentials&client_id=ApiKey0123456789abcdefgh"
                            "&client_secret=Secret0123456789abcdefghijklmnop"));
    QCOMPARE(token["body_hex"].toString(), QString());

    const QJsonArray recognitions = requests_on("/rest/2.0/ocr/v1/general_basic");
    QCOMPARE(recognitions.size(), 1);
    const QJsonObject recognition = recognitions[0].toObject();
    QCOMPARE(recognition["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(QUrlQuery(recognition["query"].toString())
                 .queryItemValue("access_token", QUrl::FullyDecoded),
             QStringLiteral("24.tok/en+1="));
    QCOMPARE(recognition["headers"].toObject()["content-type"].toString(),
             QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = QByteArray::fromHex(recognition["body_hex"].toString().toLatin1());
    QVERIFY(body.startsWith("image="));
    // 6 is the length of "image=".
    const QByteArray value = body.mid(6);
    // kImage's first three bytes, fb ff bf, become "+/+/" in Base64, and its 13 bytes end in "==",
    // so all three escapes must occur. A bare "+" in a form body would be read as a space and
    // spoil the picture.
    QVERIFY(value.contains("%2B") && value.contains("%2F") && value.contains("%3D"));
    QVERIFY(!value.contains('+') && !value.contains('/') && !value.contains('='));
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromPercentEncoding(value)), kImage);
}

// Keys may contain any characters. Unescaped, the "&" in client_id would start a second grant_type
// and make four parameters instead of three, and the "#" in the secret would cut the query short.
void OcrClientTest::key_values_cannot_add_parameters() {
    // The refusal ends the call after the token request, the only one of interest here, so no
    // recognition reply is scripted.
    m_server.set_script({{"/oauth/2.0/token", QJsonArray{reply(401, "{}")}}});
    App& a = *m_t->app;
    a.client_id = QStringLiteral("key&grant_type=password");
    a.secret = QStringLiteral("s=1 #x+y");
    a.baidu_ocr(kImage);
    const QJsonArray tokens = requests_on("/oauth/2.0/token");
    QCOMPARE(tokens.size(), 1);
    const QUrlQuery query(tokens[0].toObject()["query"].toString());
    QCOMPARE(query.queryItems().size(), 3);
    QCOMPARE(query.queryItemValue("grant_type"), QStringLiteral("client_credentials"));
    QCOMPARE(query.queryItemValue("client_id", QUrl::FullyDecoded),
             QStringLiteral("key&grant_type=password"));
    QCOMPARE(query.queryItemValue("client_secret", QUrl::FullyDecoded), QStringLiteral("s=1 #x+y"));
}

QTEST_MAIN(OcrClientTest)
#include "test_ocr_client.moc"

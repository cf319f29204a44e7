/*
 * Drives the program's translate action against a scripted HTTPS server on the loopback address
 * and checks both what the user sees and what went over the wire. Ahead of every test and data
 * row, init() builds a new TestApp whose web port forwards to a real NetworkWebClient, starts it
 * and marks the end of the server's request log. A test then scripts the token and translation
 * paths, fills text_bottom, calls baidu_translate() and compares panes, window size and logged
 * requests. The server and its log outlive the single test, so requests_on() reads from that mark
 * on.
 */
#include "app/app.h"
#include "app/pane.h"
#include "core/geometry.h"
#include "services/ocr_client.h"
#include "support/fake_https.h"
#include "support/fake_ports.h"

#include <QJsonDocument>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>

using namespace kestrune;
using namespace kestrune::test;

namespace {

const QString kTokenPath = QStringLiteral("/oauth/2.0/token");
const QString kTranslatePath = QStringLiteral("/rpc/2.0/mt/texttrans/v1");
// Must stay equal to the access_token in kToken: the server hands out that one, and the
// translation request is compared with this one.
const QString kTokenValue =
    QStringLiteral("24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074");
const QByteArray kToken =
    R"({"access_token": "24.6c5e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-8574074", "expires_in": 2592000})";
// Translates to "A\nB\n" in the second pane: each dst followed by a line break, the last one too.
// The src values do not match the text sent, which does no harm to the result.
const QByteArray kAB =
    R"({"result": {"from": "zh", "to": "en", "trans_result": [{"src": "x", "dst": "A"}, {"src": "y", "dst": "B"}]}, "log_id": 1})";

// A main pane whose text ends without a line break, so an appended message shows whether a
// break was put before it.
const QString kSource = QStringLiteral("第一行\n\"引号\"");
// Old text of the second pane for the rows that start wide. A success has to replace it, a failure
// has to leave it.
const QString kPrevious = QStringLiteral("previous translation\n");

// Keeps the fixed order of the names, so two results can be compared as lists. A button that
// cannot be found is left out just like a hidden one; a list of all three names therefore proves
// that they exist and are visible.
QStringList visible_wide_buttons(App& a) {
    QStringList out;
    for (const char* name : {"bitmap20", "bitmap21", "bitmap22"}) {
        QToolButton* b = a.button(QString::fromLatin1(name));
        if (b != nullptr && b->isVisible()) {
            out << QString::fromLatin1(name);
        }
    }
    return out;
}

}  // namespace

class TranslationTest : public QObject {
    Q_OBJECT
  private slots:
    // When this check fails, Qt Test runs none of the test functions, so they may take a running
    // server for granted.
    void initTestCase() { QVERIFY2(m_server.running(), "the fake HTTPS server did not start"); }
    void init();
    // Drops the app while m_client, which its web port calls through `this`, still exists.
    void cleanup() { m_t.reset(); }

    void answers_data();
    void answers();
    void nothing_to_translate_data();
    void nothing_to_translate();
    void second_translation_replaces_the_first();
    void token_request_is_as_the_service_expects();
    void translation_request_is_as_the_service_expects_data();
    void translation_request_is_as_the_service_expects();

  private:
    QJsonArray requests_on(const QString& path) const;

    FakeHttpsServer m_server;
    std::unique_ptr<TestApp> m_t;
    std::unique_ptr<NetworkWebClient> m_client;
    // Length of the server's log at the end of init(); entries from this index on belong to the
    // current test.
    qsizetype m_seen_before = 0;
};

// The order matters. The settings need the server's port and CA file before TestApp takes them,
// and the answer hook must be in place before start(), which can already send requests. The
// recorded requests are cleared and the log is marked last, so that nothing from the start-up is
// counted in a test.
void TranslationTest::init() {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.api_host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    settings.ca_file = m_server.ca_file();
    m_t = std::make_unique<TestApp>(settings);
    m_client = std::make_unique<NetworkWebClient>(settings.ca_file);
    // Real HTTPS to the fake service with shortened limits, so a service that never answers
    // does not hold the test for the program's full limit. Nothing else is reachable.
    m_t->web.answer = [this](const HttpRequest& request) {
        // Any other port gets an empty response at once, without touching the network.
        // QUrl::port() gives -1 for an address that names no port, so ordinary https addresses end
        // here too.
        if (request.url.port() != m_server.port()) {
            return HttpResponse{};
        }
        HttpRequest shortened = request;
        // Shortens but never lengthens: a limit of 10000 becomes 1500, one of 1000 stays 1000.
        shortened.timeout_ms = qMin(request.timeout_ms, 1500);
        return m_client->fetch(shortened);
    };
    m_t->app->start();
    // token_request_is_as_the_service_expects() looks for these two values in the query, so change
    // them there as well.
    m_t->app->API_KEY = QStringLiteral("TransKey0123456789abcdef");
    m_t->app->SECRET_KEY = QStringLiteral("TransSecret0123456789abcdefghijk");
    m_t->web.requests.clear();
    m_seen_before = m_server.requests().size();
}

QJsonArray TranslationTest::requests_on(const QString& path) const {
    return m_server.requests_on(path, m_seen_before);
}

// `wide` is the layout before the call and `ok` picks the branch that answers() checks.
// `translated` is read for successes alone, so failing rows leave it empty. `translations_sent` is
// 0 where the token step fails, because the second request cannot be made without a token.
void TranslationTest::answers_data() {
    QTest::addColumn<QJsonObject>("token");
    QTest::addColumn<QJsonObject>("translation");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("translated");
    QTest::addColumn<int>("translations_sent");

    const QJsonObject token = reply(200, kToken);
    const QJsonObject hang{{"hang", true}};
    QTest::newRow("two results, narrow")
        << token << reply(200, kAB) << false << true << QStringLiteral("A\nB\n") << 1;
    QTest::newRow("two results, wide")
        << token << reply(200, kAB) << true << true << QStringLiteral("A\nB\n") << 1;
    // An empty list is still a success: the window widens and the second pane ends up empty.
    QTest::newRow("empty trans_result")
        << token << reply(200, R"({"result": {"trans_result": []}})") << false << true << QString()
        << 1;
    // Only the members count, never the status.
    QTest::newRow("status 500 with a success body")
        << token << reply(500, kAB) << false << true << QStringLiteral("A\nB\n") << 1;
    QTest::newRow("token with status 401")
        << reply(401, kToken) << reply(200, kAB) << false << true << QStringLiteral("A\nB\n") << 1;

    // The failing rows start here. Where the token is at fault, the translation path still has a
    // good answer ready, so the 0 shows that the program stopped by itself.
    QTest::newRow("token without access_token, narrow")
        << reply(200, R"({"error": "invalid_client", "error_description": "unknown client id"})")
        << reply(200, kAB) << false << false << QString() << 0;
    QTest::newRow("token without access_token, wide")
        << reply(200, R"({"expires_in": 2592000})") << reply(200, kAB) << true << false << QString()
        << 0;
    QTest::newRow("token not JSON")
        << reply(200, "<html>busy</html>") << reply(200, kAB) << true << false << QString() << 0;
    QTest::newRow("token never answers")
        << hang << reply(200, kAB) << false << false << QString() << 0;
    QTest::newRow("error answer with status 200")
        << token
        << reply(200, R"({"error_code": 31, "error_msg": "Invalid parameter", "log_id": 7})")
        << true << false << QString() << 1;
    QTest::newRow("error answer with status 500")
        << token << reply(500, R"({"error_code": 282000, "error_msg": "internal error"})") << false
        << false << QString() << 1;
    QTest::newRow("translation not JSON")
        << token << reply(200, "not json") << true << false << QString() << 1;
    // One bad entry spoils the whole answer: the good "A" before it must not be shown either.
    QTest::newRow("an entry without dst")
        << token << reply(200, R"({"result": {"trans_result": [{"dst": "A"}, {"src": "y"}]}})")
        << true << false << QString() << 1;
    QTest::newRow("trans_result not a list")
        << token << reply(200, R"({"result": {"trans_result": {"dst": "A"}}})") << false << false
        << QString() << 1;
    QTest::newRow("translation never answers") << token << hang << true << false << QString() << 1;
}

void TranslationTest::answers() {
    QFETCH(QJsonObject, token);
    QFETCH(QJsonObject, translation);
    QFETCH(bool, wide);
    QFETCH(bool, ok);
    QFETCH(QString, translated);
    QFETCH(int, translations_sent);
    m_server.set_script(
        {{kTokenPath, QJsonArray{token}}, {kTranslatePath, QJsonArray{translation}}});
    App& a = *m_t->app;
    if (wide) {
        a.root_width_950();
        a.text_bottom2->setPlainText(kPrevious);
    }
    a.text_bottom->setPlainText(kSource);
    // Taken after the wide layout is set up and before the call, so the failure branch compares
    // with the state the row really started from.
    const QSize size_before = a.root->size();
    const QString pane2_before = a.text_bottom2->toPlainText();
    const QStringList buttons_before = visible_wide_buttons(a);

    a.baidu_translate();

    // One token request whatever the outcome, so a failed or silent token step is not tried again.
    QCOMPARE(requests_on(kTokenPath).size(), 1);
    QCOMPARE(requests_on(kTranslatePath).size(), translations_sent);
    QVERIFY(m_t->messages.boxes.empty());
    // For a row that starts narrow, these checks mean that the call itself widened the window and
    // brought up the second pane and its buttons.
    if (ok) {
        QCOMPARE(a.text_bottom->toPlainText(), kSource);
        QCOMPARE(a.root->size(), kWideSize);
        QVERIFY(a.text_bottom2->isVisible());
        QCOMPARE(visible_wide_buttons(a), QStringList({"bitmap20", "bitmap21", "bitmap22"}));
        QCOMPARE(a.text_bottom2->toPlainText(), translated);
    } else {
        // A failure is reported by text added to the first pane, not by a message box. Everything
        // else keeps its state, so `wide` doubles as the expected visibility of the second pane.
        QCOMPARE(a.text_bottom->toPlainText(), kSource + kServiceError);
        QCOMPARE(a.root->size(), size_before);
        QCOMPARE(a.text_bottom2->isVisible(), wide);
        QCOMPARE(visible_wide_buttons(a), buttons_before);
        QCOMPARE(a.text_bottom2->toPlainText(), pane2_before);
    }
}

void TranslationTest::nothing_to_translate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("picture");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("white space") << QStringLiteral(" \n\t  \n") << false;
    QTest::newRow("ideographic spaces") << QStringLiteral("\u3000\n\u3000 \u3000") << false;
    QTest::newRow("picture only") << QString() << true;
    QTest::newRow("picture and white space") << QStringLiteral("\u3000 \n") << true;
}

// Both paths are scripted to succeed, so a request sent by mistake would widen the window and fill
// the second pane instead of failing quietly.
void TranslationTest::nothing_to_translate() {
    QFETCH(QString, text);
    QFETCH(bool, picture);
    m_server.set_script({{kTokenPath, QJsonArray{reply(200, kToken)}},
                         {kTranslatePath, QJsonArray{reply(200, kAB)}}});
    App& a = *m_t->app;
    a.text_bottom->setPlainText(text);
    if (picture) {
        const QImage shot = pattern_image(QSize(40, 30));
        a.global_img = shot;
        // The resource name must equal the name in the format below, as that is how the document
        // finds the image. The image takes one place in the text as U+FFFC, which is not white
        // space, so trimming alone would not leave such a text empty.
        a.text_bottom->document()->addResource(QTextDocument::ImageResource, QUrl("test:shot"),
                                               shot);
        QTextImageFormat format;
        format.setName(QStringLiteral("test:shot"));
        // A new cursor stands at the start of the document, so the picture goes in front of any
        // white space.
        QTextCursor(a.text_bottom->document()).insertImage(format);
    }
    // HTML rather than plain text, so that a lost picture or changed formatting shows up too.
    const QString html_before = a.text_bottom->toHtml();

    a.baidu_translate();

    QVERIFY(m_t->web.requests.empty());
    QCOMPARE(requests_on(kTokenPath).size(), 0);
    QCOMPARE(a.text_bottom->toHtml(), html_before);
    QCOMPARE(a.root->size(), kNarrowSize);
    QVERIFY(!a.text_bottom2->isVisible());
    QVERIFY(m_t->messages.boxes.empty());
}

// The source stays the same and only the script changes, so "C\n" instead of "A\nB\nC\n" proves
// that the pane is replaced and not added to. The log mark is set in init() alone, hence the
// counts of 2 for the two calls.
void TranslationTest::second_translation_replaces_the_first() {
    App& a = *m_t->app;
    a.text_bottom->setPlainText(kSource);
    m_server.set_script({{kTokenPath, QJsonArray{reply(200, kToken)}},
                         {kTranslatePath, QJsonArray{reply(200, kAB)}}});
    a.baidu_translate();
    QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("A\nB\n"));

    m_server.set_script(
        {{kTokenPath, QJsonArray{reply(200, kToken)}},
         {kTranslatePath,
          QJsonArray{reply(200, R"({"result": {"trans_result": [{"dst": "C"}]}})")}}});
    a.baidu_translate();
    QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("C\n"));
    QCOMPARE(a.text_bottom->toPlainText(), kSource);
    // No token outlives a translation: each one asks anew.
    QCOMPARE(requests_on(kTokenPath).size(), 2);
    QCOMPARE(requests_on(kTranslatePath).size(), 2);
}

void TranslationTest::token_request_is_as_the_service_expects() {
    m_server.set_script({{kTokenPath, QJsonArray{reply(200, kToken)}},
                         {kTranslatePath, QJsonArray{reply(200, kAB)}}});
    App& a = *m_t->app;
    a.text_bottom->setPlainText(kSource);
    a.baidu_translate();

    const QJsonArray tokens = requests_on(kTokenPath);
    QCOMPARE(tokens.size(), 1);
    const QJsonObject token = tokens[0].toObject();
    QCOMPARE(token["method"].toString(), QStringLiteral("POST"));
    const QUrlQuery query(token["query"].toString());
    // Together with the three values below, the count rules out any further parameter.
    QCOMPARE(query.queryItems().size(), 3);
    QCOMPARE(query.queryItemValue("grant_type"), QStringLiteral("client_credentials"));
    QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("TransKey0123456789abcdef"));
    QCOMPARE(query.queryItemValue("client_secret"),
             QStringLiteral("TransSecret0123456789abcdefghijk"));
    QCOMPARE(token["body_hex"].toString(), QString());
    // The program sets no header of its own; list what the HTTP client put there by itself.
    const QJsonObject headers = token["headers"].toObject();
    qInfo().noquote() << "token request headers:"
                      << QJsonDocument(headers).toJson(QJsonDocument::Compact);
    QVERIFY2(!headers.contains("content-type"),
             qPrintable("content-type: " + headers["content-type"].toString()));
    // The header may be missing or "0"; the default value lets both pass.
    QCOMPARE(headers["content-length"].toString(QStringLiteral("0")), QStringLiteral("0"));
}

// `q` is the text expected between the quotes of the JSON member, byte for byte. The raw literals
// hold the backslashes as they are sent, so a line break in the source shows up as the two
// characters \n.
void TranslationTest::translation_request_is_as_the_service_expects_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("q");
    QTest::newRow("lines, quotes, Chinese")
        << kSource << QByteArray(R"(\u7b2c\u4e00\u884c\n\"\u5f15\u53f7\")");
    // The slash stays bare and DEL is escaped. The emoji lies above U+FFFF and becomes a surrogate
    // pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give d83d and whose lower ten
    // bits 0x200 give de00.
    QTest::newRow("backslash, slash, tab, DEL, emoji")
        << QStringLiteral("a\\b/c\td\u007fe \U0001F600")
        << QByteArray(R"(a\\b/c\td\u007fe \ud83d\ude00)");
    // Only the ends are trimmed; white space inside stays as it is.
    QTest::newRow("trimmed ends, inner white space kept")
        << QStringLiteral("\u3000\n  x \u3000 y\n\n") << QByteArray(R"(x \u3000 y)");
}

void TranslationTest::translation_request_is_as_the_service_expects() {
    QFETCH(QString, source);
    QFETCH(QByteArray, q);
    m_server.set_script({{kTokenPath, QJsonArray{reply(200, kToken)}},
                         {kTranslatePath, QJsonArray{reply(200, kAB)}}});
    App& a = *m_t->app;
    a.text_bottom->setPlainText(source);
    a.baidu_translate();

    const QJsonArray sent = requests_on(kTranslatePath);
    QCOMPARE(sent.size(), 1);
    const QJsonObject request = sent[0].toObject();
    QCOMPARE(request["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(request["query"].toString(), QStringLiteral("access_token=") + kTokenValue);
    const QJsonObject headers = request["headers"].toObject();
    QCOMPARE(headers["content-type"].toString(), QStringLiteral("application/json"));
    QCOMPARE(headers["accept"].toString(), QStringLiteral("application/json"));

    const QByteArray body = QByteArray::fromHex(request["body_hex"].toString().toLatin1());
    // Plain printable ASCII only: raw UTF-8 bytes fail whether char is signed or not, and so does
    // an unescaped line break.
    QVERIFY2(std::all_of(body.begin(), body.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }),
             body.constData());
    QVERIFY2(body.startsWith('{') && body.endsWith('}'), body.constData());
    // The members may stand in any order; each, and the ", " between them, exactly as written.
    QList<QByteArray> members = body.mid(1, body.size() - 2).split(',');
    // The first member follows the brace directly, so the check for a space starts at the second.
    // Splitting at commas works because no source text in the data rows contains one; a new row
    // with a comma would break it.
    for (qsizetype i = 1; i < members.size(); ++i) {
        QVERIFY2(members[i].startsWith(' '), body.constData());
        members[i].remove(0, 1);
    }
    // Sorting makes the order sent irrelevant; the expected list is already in byte order: from,
    // q, to.
    std::sort(members.begin(), members.end());
    QCOMPARE(members,
             QList<QByteArray>({"\"from\": \"auto\"", "\"q\": \"" + q + "\"", "\"to\": \"auto\""}));
}

QTEST_MAIN(TranslationTest)
#include "test_translation.moc"

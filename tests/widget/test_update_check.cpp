/*
 * Tests the lookup of the newest version, both the probe at start-up and the check on demand, with
 * a scripted HTTPS server in the service's place. start() builds the app for a manifest address,
 * lets the probe run and clears the recorded requests. A test then scripts the next reply,
 * triggers the check through a button or vt_update(), and reads the recorded message boxes, opened
 * pages and window title. The last test goes without start() and sets up App over a real web
 * client, so that its probe runs in the background.
 */
#include "app/app.h"
#include "support/fake_https.h"
#include "support/fake_ports.h"

#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Used for the address, the script and the count in manifest_requests(), which must agree on it.
const QString kManifestPath = QStringLiteral("/down/ocr_updata.json");
const QString kDownloadUrl = QStringLiteral("https://download.example.org/kestrune/get?os=win");
const QByteArray kBom = "\xEF\xBB\xBF";

// A loopback port nothing listens on.
int closed_port() {
    // Port 0 lets the system choose a free port. The listener closes when `probe` goes out of
    // scope, so a connection to the returned port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// First two lines of the question box. The comparison is exact: the comma after 1.0 is an ASCII
// one here but a full-width one in current_text().
QString prompt_text(const QString& newest) {
    return QStringLiteral("KestruneOCR识别工具\n您的版本为1.0,最新新版本为%1，您的软件需要更新。")
        .arg(newest);
}

QString current_text(const QString& newest) {
    return QStringLiteral(
               "KestruneOCR识别工具\n您的版本为1.0，最新新版本为%1，您的软件是最新版本。")
        .arg(newest);
}

}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY2(m_server.running(), "the fake HTTPS server did not start"); }
    void cleanup() { m_t.reset(); }

    void answers_data();
    void answers();
    void cancel_opens_nothing();
    void no_server();
    void window_shows_before_the_probe_answers();

  private:
    // Starts the program against `manifest_url`; the start-up probe sees newversion 2, so
    // the title carries a notice that the check must leave alone.
    App& start(const QString& manifest_url);
    QString manifest_url() const { return m_server.base_url() + kManifestPath; }
    qsizetype manifest_requests() const;

    // Members are destroyed in reverse order, so the app goes first, then the client its web port
    // calls, then the server.
    FakeHttpsServer m_server;
    std::unique_ptr<NetworkWebClient> m_client;
    std::unique_ptr<TestApp> m_t;
};

// The hook and the script have to be in place before start() of the app, which sends the probe.
// Clearing the requests afterwards lets a test expect exactly one for its own check.
App& UpdateCheckTest::start(const QString& url) {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.manifest_url = url;
    settings.download_url = kDownloadUrl;
    settings.ca_file = m_server.ca_file();
    m_t = std::make_unique<TestApp>(settings);
    m_client = std::make_unique<NetworkWebClient>(settings.ca_file);
    m_t->web.answer = [this](const HttpRequest& request) { return m_client->fetch(request); };
    m_server.set_script({{kManifestPath, QJsonArray{reply(200, R"({"newversion": 2})")}}});
    m_t->app->start();
    m_t->web.requests.clear();
    return *m_t->app;
}

// Counts over the server's whole log, earlier tests and the start-up probe included. Callers
// therefore take the number before their check and compare the difference.
qsizetype UpdateCheckTest::manifest_requests() const {
    qsizetype n = 0;
    for (const QJsonValue r : m_server.requests()) {
        n += r.toObject()[QStringLiteral("path")].toString() == kManifestPath;
    }
    return n;
}

// The program's own version is 1.0, and only a greater number leads to "prompt"; an equal or
// smaller one gives "current". `shown` is not read for "failed".
void UpdateCheckTest::answers_data() {
    QTest::addColumn<QJsonArray>("replies");  // for the manifest path
    QTest::addColumn<QString>("outcome");     // "prompt", "current" or "failed"
    QTest::addColumn<QString>("shown");       // the newest version as shown

    const auto one = [](int status, const QByteArray& body) {
        return QJsonArray{reply(status, body)};
    };
    QTest::newRow("1.1") << one(200, R"({"newversion": 1.1})") << "prompt"
                         << "1.1";
    QTest::newRow("2") << one(200, R"({"newversion": 2})") << "prompt"
                       << "2";
    // 2 and 2.0 are the same number, yet the box must show them differently, so the way the
    // manifest writes the value has to survive parsing.
    QTest::newRow("2.0 keeps its fraction") << one(200, R"({"newversion": 2.0})") << "prompt"
                                            << "2.0";
    // Trailing zeros do not survive in the same way: 1.10 is shown as 1.1.
    QTest::newRow("1.10 in shortest form") << one(200, R"({"newversion": 1.10})") << "prompt"
                                           << "1.1";
    QTest::newRow("1") << one(200, R"({"newversion": 1})") << "current"
                       << "1";
    QTest::newRow("1.0") << one(200, R"({"newversion": 1.0})") << "current"
                         << "1.0";
    QTest::newRow("0.9") << one(200, R"({"other": "x", "newversion": 0.9})") << "current"
                         << "0.9";
    QTest::newRow("byte-order mark") << one(200, kBom + R"({"newversion": 1.1})") << "prompt"
                                     << "1.1";
    QTest::newRow("status 500 with a usable body") << one(500, R"({"newversion": 1.1})") << "prompt"
                                                   << "1.1";
    // The 1.5 comes from the second path, which answers() scripts for every row.
    QTest::newRow("redirect followed")
        << QJsonArray{QJsonObject{{"status", 302}, {"redirect", "/elsewhere.json"}}} << "prompt"
        << "1.5";
    // A number in quotes is refused, not converted.
    QTest::newRow("version as text") << one(200, R"({"newversion": "1.1"})") << "failed"
                                     << "";
    QTest::newRow("not JSON") << one(200, "<html>1.1</html>") << "failed"
                              << "";
    QTest::newRow("not an object") << one(200, "[1.1]") << "failed"
                                   << "";
    // The byte 0xFF cannot occur in UTF-8. The version in front of it is readable, but the reply
    // is refused as a whole.
    QTest::newRow("not UTF-8") << one(200, "{\"newversion\": 1.1, \"x\": \"\xff\"}") << "failed"
                               << "";
}

void UpdateCheckTest::answers() {
    QFETCH(QJsonArray, replies);
    QFETCH(QString, outcome);
    QFETCH(QString, shown);
    App& a = start(manifest_url());
    // Kept to compare at the end: the check must neither remove the probe's notice nor add a
    // second one.
    const QString title = a.root->windowTitle();
    QVERIFY2(title.endsWith(QStringLiteral("  最新版为V2，您需要升级。")), qPrintable(title));
    m_server.set_script({{kManifestPath, replies},
                         {"/elsewhere.json", QJsonArray{reply(200, R"({"newversion": 1.5})")}}});
    // Read after start(), so the probe's own request is not part of the difference.
    const qsizetype before = manifest_requests();

    // The results are read straight after, so the whole check, message box included, has to finish
    // inside the click.
    a.button(QStringLiteral("bitmap11"))->click();

    // One GET of the manifest, with the on-demand limit.
    QCOMPARE(m_t->web.requests.size(), std::size_t(1));
    QCOMPARE(m_t->web.requests.front().method, QByteArray("GET"));
    QCOMPARE(m_t->web.requests.front().url, QUrl(manifest_url()));
    QCOMPARE(m_t->web.requests.front().timeout_ms, 10000);
    if (QByteArrayView(QTest::currentDataTag()).startsWith("redirect")) {
        // Qt may send a request again on a fresh connection when following a redirect.
        QVERIFY(manifest_requests() > before);
    } else {
        QCOMPARE(manifest_requests(), before + 1);
    }

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const RecordingMessages::Box box = m_t->messages.boxes.front();
    QCOMPARE(box.title, QStringLiteral("更新提示"));
    if (outcome == QLatin1String("prompt")) {
        QCOMPARE(box.kind, QStringLiteral("question"));
        // The first two lines are compared exactly, the third only needs to contain the download
        // address, and the fourth says what OK does.
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0] + QLatin1Char('\n') + lines[1], prompt_text(shown));
        QVERIFY2(lines[2].contains(kDownloadUrl), qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("点击确定打开下载页面。"));
        // The recorder answers OK.
        QCOMPARE(m_t->browser.opened, std::vector<QUrl>{QUrl(kDownloadUrl)});
    } else if (outcome == QLatin1String("current")) {
        QCOMPARE(box.kind, QStringLiteral("warning"));
        QCOMPARE(box.text, current_text(shown));
        QVERIFY(m_t->browser.opened.empty());
    } else {
        QCOMPARE(box.kind, QStringLiteral("warning"));
        // The failure text must say that something could not be done and must hold neither phrase
        // of the other two outcomes, so that a failed check is not taken for a result.
        QVERIFY2(box.text.contains(QStringLiteral("无法")), qPrintable(box.text));
        QVERIFY(!box.text.contains(QStringLiteral("最新版本")));
        QVERIFY(!box.text.contains(QStringLiteral("需要更新")));
        QVERIFY(m_t->browser.opened.empty());
    }
    QCOMPARE(a.root->windowTitle(), title);
}

void UpdateCheckTest::cancel_opens_nothing() {
    App& a = start(manifest_url());
    m_server.set_script({{kManifestPath, QJsonArray{reply(200, R"({"newversion": 2})")}}});
    // Makes the recorder decline the question; the browser must then stay closed and the main
    // window open.
    m_t->messages.answer_ok = false;
    a.vt_update();
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("question"));
    QVERIFY(m_t->browser.opened.empty());
    QVERIFY(a.root->isVisible());
}

// The probe of start() meets the same closed port, so the title is only compared with itself. The
// check on demand still has to tell the user, with one warning.
void UpdateCheckTest::no_server() {
    const QString url =
        QStringLiteral("https://127.0.0.1:%1%2").arg(closed_port()).arg(kManifestPath);
    App& a = start(url);
    const QString title = a.root->windowTitle();
    a.vt_update();
    QCOMPARE(m_t->web.requests.size(), std::size_t(1));
    QCOMPARE(m_t->web.requests.front().timeout_ms, 10000);
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const RecordingMessages::Box box = m_t->messages.boxes.front();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.contains(QStringLiteral("无法")), qPrintable(box.text));
    QVERIFY(!box.text.contains(QStringLiteral("最新版本")));
    QVERIFY(m_t->browser.opened.empty());
    QCOMPARE(a.root->windowTitle(), title);
}

// The start-up probe runs in the background: the window is up, with its bare title, while the
// manifest server takes its time, and the notice joins the title when the answer comes.
void UpdateCheckTest::window_shows_before_the_probe_answers() {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.manifest_url = manifest_url();
    settings.ca_file = m_server.ca_file();
    // The delay keeps the answer back long enough for the checks on the bare title to run first.
    m_server.set_script(
        {{kManifestPath, QJsonArray{QJsonObject{
                             {"status", 200}, {"body", R"({"newversion": 2})"}, {"delay", 1.5}}}}});
    const qsizetype before = manifest_requests();
    // Supplies the fake ports and the working directory; its own app is not started.
    TestApp t(settings);
    // The program's own web client, whose calls nobody waits for run in the background.
    NetworkWebClient web(settings.ca_file);
    // Declared after `t` and `web`, so it is destroyed before the ports it was given.
    App a(settings, Ports{t.messages, t.clipboard, t.screen, web, t.files, t.browser},
          t.working_dir);
    a.start();
    const QString bare = QStringLiteral("KestruneOCR识别工具 V1.0 ");
    QVERIFY(a.root->isVisible());
    QCOMPARE(a.root->windowTitle(), bare);
    // Runs the event loop while it waits, which the background answer needs to reach the title.
    // `bare` ends in a space and the notice begins with two, and the comparison counts them all.
    QTRY_COMPARE_WITH_TIMEOUT(a.root->windowTitle(),
                              bare + QStringLiteral("  最新版为V2，您需要升级。"), 15000);
    QCOMPARE(manifest_requests(), before + 1);
    // The probe found a newer version, but at start-up the title alone tells the user.
    QVERIFY(t.messages.boxes.empty());
}

QTEST_MAIN(UpdateCheckTest)
#include "test_update_check.moc"

#include "app/app.h"
#include "app/pane.h"
#include "capture/selection_overlay.h"
#include "services/ocr_client.h"
#include "support/fake_https.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

const QString kTokenPath = QStringLiteral("/oauth/2.0/token");
const QString kOcrPath = QStringLiteral("/rest/2.0/ocr/v1/general_basic");
const QString kTranslatePath = QStringLiteral("/rpc/2.0/mt/texttrans/v1");
const QByteArray kToken = R"({"access_token": "tok", "expires_in": 2592000})";
const QJsonObject kHang{{"hang", true}};
const QString kBefore = QStringLiteral("previous text");
const QString kClipboardBefore = QStringLiteral("before");
const QString kStopped = QStringLiteral("已取消识别，文本框未改动。");
const QString kTranslationStopped = QStringLiteral("已取消翻译，文本框未改动。");
// Under the name space that never resolves (RFC 6761).
const QString kUnresolvable = QStringLiteral("ocr.kestrune.invalid");

// A screen showing the test pattern with one line of text on a white card at (290, 290).
QImage screen_with_text() {
    QImage screen = pattern_image(QSize(1366, 768));
    QPainter painter(&screen);
    painter.fillRect(QRect(290, 290, 700, 60), Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QRect(300, 300, 680, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("The quick brown fox."));
    return screen;
}

// The status row's note in full, also when the label had to cut it.
QString status_of(const App& a) {
    return a.label_end2->toolTip().isEmpty() ? a.label_end2->text() : a.label_end2->toolTip();
}

// A loopback port nothing listens on.
int closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

class ServiceCallsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup() { m_t.reset(); }

    void the_overlay_is_gone_before_the_service_is_asked();
    void a_wait_can_be_stopped_data();
    void a_wait_can_be_stopped();
    void out_of_reach_falls_back_to_the_machine_data();
    void out_of_reach_falls_back_to_the_machine();

  private:
    // The program with OCR keys in vt_config.ini (and `extra` after them), the service at
    // `host` over real HTTPS; each wait for data limited to `timeout_ms` when given.
    App& start(const QString& host, const QByteArray& extra = {}, int timeout_ms = 0);
    void recognise_the_card(App& a);

    FakeHttpsServer m_server;
    // Takes connections and never says a word, not even to the TLS handshake.
    QTcpServer m_silent;
    std::unique_ptr<NetworkWebClient> m_client;
    std::unique_ptr<TestApp> m_t;
};

void ServiceCallsTest::initTestCase() {
    QVERIFY2(m_server.running(), "the fake HTTPS server did not start");
    QVERIFY(m_silent.listen(QHostAddress::LocalHost, 0));
}

App& ServiceCallsTest::start(const QString& host, const QByteArray& extra, int timeout_ms) {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.ocr_engine = OcrEngine::Auto;
    settings.ocr_default = CredentialPair{};
    settings.api_host = host;
    settings.ca_file = m_server.ca_file();
    settings.tessdata_dir = qEnvironmentVariable("KESTRUNE_TEST_TESSDATA");
    settings.ocr_models_dir = QStringLiteral(KESTRUNE_TEST_MODELS);
    m_t = std::make_unique<TestApp>(settings);
    QFile keys(QDir(m_t->working_dir).filePath(QStringLiteral("vt_config.ini")));
    if (!keys.open(QIODevice::WriteOnly))
        qFatal("cannot write vt_config.ini");
    keys.write("[ocr]\nclient_id = k\nsecret = s\n" + extra);
    keys.close();
    m_client = std::make_unique<NetworkWebClient>(settings.ca_file);
    const QString service = settings.api_url(QStringLiteral("/")).authority();
    m_t->web.answer = [this, service, timeout_ms](const HttpRequest& request) {
        // Only the service is there; the update probe's server is not.
        if (request.url.authority() != service)
            return HttpResponse{};
        HttpRequest sent = request;
        if (timeout_ms > 0)
            sent.timeout_ms = timeout_ms;
        return m_client->fetch(sent);
    };
    m_t->app->start();
    m_t->web.requests.clear();
    m_t->screen.picture = screen_with_text();
    m_t->app->text_bottom->setPlainText(kBefore);
    QGuiApplication::clipboard()->setText(kClipboardBefore);
    return *m_t->app;
}

void ServiceCallsTest::recognise_the_card(App& a) {
    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));
}

// The overlay closes and the main window is back before the first request leaves, so the
// window can show the wait and take Esc.
void ServiceCallsTest::the_overlay_is_gone_before_the_service_is_asked() {
    m_t = std::make_unique<TestApp>();
    std::vector<bool> overlay_gone;
    m_t->web.answer = [this, &overlay_gone](const HttpRequest& request) {
        HttpResponse r;
        if (request.url.path() != kTokenPath && request.url.path() != kOcrPath)
            return r;
        overlay_gone.push_back(!m_t->app->f1 && !m_t->app->root->isMinimized());
        r.arrived = true;
        r.status = 200;
        r.body = request.url.path() == kTokenPath
                     ? kToken
                     : QByteArray(R"({"words_result": [{"words": "A"}]})");
        return r;
    };
    m_t->app->start();
    m_t->web.requests.clear();
    overlay_gone.clear();
    m_t->screen.picture = pattern_image(QSize(1366, 768));
    App& a = *m_t->app;
    a.screenGrab();
    QVERIFY(a.f1);
    drag(a.f1, QPoint(300, 300), QPoint(100, 200));
    QCOMPARE(overlay_gone, std::vector<bool>({true, true}));
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("A\n"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A"));
}

// Esc or the cancel button ends a wait for a service that does not answer, at once; the
// panes and the clipboard keep what they held and the status row says why. Other input waits
// meanwhile.
void ServiceCallsTest::a_wait_can_be_stopped_data() {
    QTest::addColumn<bool>("translate");
    QTest::addColumn<QString>("silent");  // "connection", or the path that never answers
    QTest::addColumn<bool>("button");
    QTest::newRow("recognition, Esc, connection never answered")
        << false << QStringLiteral("connection") << false;
    QTest::newRow("recognition, Esc, token never answers") << false << kTokenPath << false;
    QTest::newRow("recognition, cancel button, recognition never answers")
        << false << kOcrPath << true;
    QTest::newRow("translation, Esc, token never answers") << true << kTokenPath << false;
    QTest::newRow("translation, cancel button, translation never answers")
        << true << kTranslatePath << true;
}

void ServiceCallsTest::a_wait_can_be_stopped() {
    QFETCH(bool, translate);
    QFETCH(QString, silent);
    QFETCH(bool, button);
    const bool connection = silent == QLatin1String("connection");
    const QString host =
        QStringLiteral("127.0.0.1:%1").arg(connection ? m_silent.serverPort() : m_server.port());
    m_server.set_script(
        {{kTokenPath, QJsonArray{silent == kTokenPath ? kHang : reply(200, kToken)}},
         {kOcrPath, QJsonArray{kHang}},
         {kTranslatePath, QJsonArray{kHang}}});
    const qsizetype seen_before = m_server.requests().size();
    // The program's own limits: a stop that did not work would hold the test for seconds.
    App& a = start(host);

    bool stopped = false;
    bool window_back = false;
    bool input_ignored = false;
    QElapsedTimer waiting;
    QElapsedTimer since_stop;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, &a, [&] {
        // Once the request is well under way (and, for the button, once it shows).
        if (stopped || waiting.elapsed() < 300 || (button && !a.ocr_cancel->isVisible()))
            return;
        window_back = !a.f1 && !a.root->isMinimized();
        QTest::keyClick(a.text_bottom, Qt::Key_X);
        QTest::keyClick(a.root, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        // A key from anywhere, or a second start, comes past the gate as a call.
        a.act(KeyAction::Screenshot);
        input_ignored = a.text_bottom->toPlainText() == kBefore && !a.f1;
        since_stop.start();
        if (button)
            QTest::mouseClick(a.ocr_cancel, Qt::LeftButton);
        else
            QTest::keyClick(a.text_bottom, Qt::Key_Escape);
        stopped = true;
    });
    probe.start();
    waiting.start();
    if (translate)
        a.baidu_translate();
    else
        recognise_the_card(a);
    const qint64 after_stop = since_stop.isValid() ? since_stop.elapsed() : -1;
    probe.stop();

    QVERIFY(stopped);
    QVERIFY2(after_stop >= 0 && after_stop < 500, qPrintable(QString::number(after_stop)));
    QVERIFY(input_ignored);
    QVERIFY(window_back);
    QVERIFY(!a.ocr_cancel->isVisible());
    QCOMPARE(a.text_bottom->toPlainText(), kBefore);
    QCOMPARE(QGuiApplication::clipboard()->text(), kClipboardBefore);
    QVERIFY(!a.text_bottom2->isVisible());
    QCOMPARE(status_of(a), translate ? kTranslationStopped : kStopped);
    QVERIFY(m_t->messages.boxes.empty());
    if (!connection) {
        // The wait was on the silent request, and nothing came after it.
        const QString second = translate ? kTranslatePath : kOcrPath;
        QCOMPARE(m_server.requests_on(kTokenPath, seen_before).size(), 1);
        QCOMPARE(m_server.requests_on(second, seen_before).size(), silent == second ? 1 : 0);
    }
}

// With the default choice (auto) and keys saved, a service out of reach leaves the reading
// to the machine, and the status row says why; an answer from the service, a refusal of the
// keys among them, is shown as it always was, and so is anything when the user chose the
// service.
void ServiceCallsTest::out_of_reach_falls_back_to_the_machine_data() {
    QTest::addColumn<QString>("host");  // "fake", "silent", "closed" or a host name
    QTest::addColumn<QJsonObject>("token");
    QTest::addColumn<QJsonObject>("recognition");
    QTest::addColumn<QByteArray>("extra");  // more of vt_config.ini
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("pane");  // when the service's text stays
    const QJsonObject token = reply(200, kToken);
    const QJsonObject lines = reply(200, R"({"words_result": [{"words": "A"}]})");
    QTest::newRow("name does not resolve")
        << kUnresolvable << token << lines << QByteArray() << true << QString();
    QTest::newRow("connection never answered within the limit")
        << QStringLiteral("silent") << token << lines << QByteArray() << true << QString();
    QTest::newRow("connection refused")
        << QStringLiteral("closed") << token << lines << QByteArray() << true << QString();
    QTest::newRow("token never answers within the limit")
        << QStringLiteral("fake") << kHang << lines << QByteArray() << true << QString();
    QTest::newRow("recognition never answers within the limit")
        << QStringLiteral("fake") << token << kHang << QByteArray() << true << QString();
    QTest::newRow("keys refused")
        << QStringLiteral("fake")
        << reply(401, R"({"error": "invalid_client", "error_description": "unknown client id"})")
        << lines << QByteArray() << false << kServiceError;
    QTest::newRow("recognition answers 500")
        << QStringLiteral("fake") << token << reply(500, R"({"error_code": 282000})")
        << QByteArray() << false << QString();
    QTest::newRow("service chosen in vt_config.ini")
        << kUnresolvable << token << lines << QByteArray("[ocr_local]\nengine = baidu\n") << false
        << kServiceError;
}

void ServiceCallsTest::out_of_reach_falls_back_to_the_machine() {
    QFETCH(QString, host);
    QFETCH(QJsonObject, token);
    QFETCH(QJsonObject, recognition);
    QFETCH(QByteArray, extra);
    QFETCH(bool, local);
    QFETCH(QString, pane);
    m_server.set_script({{kTokenPath, QJsonArray{token}}, {kOcrPath, QJsonArray{recognition}}});
    const QString address =
        host == QLatin1String("fake") ? QStringLiteral("127.0.0.1:%1").arg(m_server.port())
        : host == QLatin1String("silent")
            ? QStringLiteral("127.0.0.1:%1").arg(m_silent.serverPort())
        : host == QLatin1String("closed") ? QStringLiteral("127.0.0.1:%1").arg(closed_port())
                                          : host;
    App& a = start(address, extra, 700);
    recognise_the_card(a);

    QVERIFY(!a.f1);
    QVERIFY(!m_t->web.requests.empty());
    const QString text = a.text_bottom->toPlainText();
    if (local) {
        QVERIFY2(text.contains(QStringLiteral("quick brown")), qPrintable(text));
        QVERIFY2(QGuiApplication::clipboard()->text().contains(QStringLiteral("quick brown")),
                 qPrintable(QGuiApplication::clipboard()->text()));
        QCOMPARE(status_of(a), kServiceUnreachableNote);
        QVERIFY2(a.label_end->toolTip().contains(QStringLiteral("本机")),
                 qPrintable(a.label_end->toolTip()));
    } else {
        QCOMPARE(text, pane);
        QCOMPARE(QGuiApplication::clipboard()->text(), pane);
        QVERIFY(status_of(a) != kServiceUnreachableNote);
        QVERIFY2(a.label_end->toolTip().contains(QStringLiteral("百度")),
                 qPrintable(a.label_end->toolTip()));
    }
    QVERIFY(m_t->messages.boxes.empty());
}

QTEST_MAIN(ServiceCallsTest)
#include "test_service_calls.moc"

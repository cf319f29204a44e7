#include "app/app.h"
#include "app/pane.h"
#include "capture/ocr_client.h"
#include "capture/selection_overlay.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A screen showing the test pattern, with a white card holding `code` at (590, 130).
QImage screen_with(const QString& code) {
    QImage screen = pattern_image(QSize(1366, 768));
    QPainter painter(&screen);
    painter.fillRect(QRect(560, 100, 760, 300), Qt::white);
    painter.drawImage(QPoint(590, 130), QImage(QStringLiteral(KESTRUNE_FIXTURES "/codes/") + code));
    return screen;
}

HttpResponse answer(int status, const QByteArray& body) {
    HttpResponse r;
    r.arrived = true;
    r.status = status;
    r.body = body;
    return r;
}

}  // namespace

class RecogniseModeTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup() { m_t.reset(); }

    void codes_are_read_on_the_machine_data();
    void codes_are_read_on_the_machine();
    void plain_region_goes_to_the_service_data();
    void plain_region_goes_to_the_service();
    void cancel_and_small_drags_change_nothing();

  private:
    std::unique_ptr<TestApp> m_t;
    int m_recognition_status = 200;
    QByteArray m_recognition_body;
};

void RecogniseModeTest::init() {
    m_t = std::make_unique<TestApp>();
    m_t->web.answer = [this](const HttpRequest& request) {
        if (request.url.path() == QLatin1String("/oauth/2.0/token")) {
            return answer(200, R"({"access_token": "tok"})");
        }
        if (request.url.path() == QLatin1String("/rest/2.0/ocr/v1/general_basic")) {
            return answer(m_recognition_status, m_recognition_body);
        }
        return HttpResponse{};
    };
    m_t->app->start();
    m_t->web.requests.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

void RecogniseModeTest::codes_are_read_on_the_machine_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("text");
    QTest::newRow("QR code") << "qr_ascii.png"
                             << "https://kestrune.example/ocr?v=1";
    QTest::newRow("QR code, UTF-8") << "qr_chinese.png"
                                    << "你好";
    QTest::newRow("barcode") << "code128.png"
                             << "KESTRUNE-128";
}

void RecogniseModeTest::codes_are_read_on_the_machine() {
    QFETCH(QString, fixture);
    QFETCH(QString, text);
    App& a = *m_t->app;
    m_t->screen.picture = screen_with(fixture);
    a.root_width_950();
    a.text_bottom->setPlainText(QStringLiteral("previous text"));
    const QImage screenshot = pattern_image(QSize(5, 5));
    a.global_img = screenshot;

    a.button("bitmap1")->click();
    QVERIFY(a.f1);
    QCOMPARE(a.root->size(), QSize(500, 405));
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("previous text"));  // not emptied
    drag(a.f1, QPoint(1320, 400), QPoint(560, 100));

    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(a.text_bottom->toPlainText(), text);
    QVERIFY(m_t->web.requests.empty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(m_t->clipboard.pictures.empty());
    QCOMPARE(a.global_img, screenshot);
}

void RecogniseModeTest::plain_region_goes_to_the_service_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("three lines")
        << 200
        << QByteArray(R"({"words_result": [{"words": "A"}, {"words": "B"}, {"words": "C"}]})")
        << "A\nB\nC\n"
        << "A\nB\nC";
    QTest::newRow("nothing recognised")
        << 200 << QByteArray(R"({"words_result": []})") << kOcrUnrecognisable << kOcrUnrecognisable;
    QTest::newRow("error object") << 200 << QByteArray(R"({"error_code": 17})") << kServiceError
                                  << kServiceError;
    QTest::newRow("status 500") << 500 << QByteArray("{}") << QString() << QString();
}

void RecogniseModeTest::plain_region_goes_to_the_service() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, pane);
    QFETCH(QString, clipboard);
    App& a = *m_t->app;
    m_recognition_status = status;
    m_recognition_body = body;
    m_t->screen.picture = pattern_image(QSize(1366, 768));
    a.text_bottom->setPlainText(QStringLiteral("previous text"));

    a.screenGrab();
    drag(a.f1, QPoint(300, 300), QPoint(100, 200));

    QVERIFY(!a.f1);
    QCOMPARE(a.text_bottom->toPlainText(), pane);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(m_t->web.requests.size(), std::size_t(2));
    const HttpRequest& recognition = m_t->web.requests[1];
    QVERIFY(recognition.body.startsWith("image="));
    const QImage sent = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromPercentEncoding(recognition.body.mid(6))), "PNG");
    QCOMPARE(sent.size(), QSize(200, 100));
    QCOMPARE(sent.convertToFormat(QImage::Format_RGB888),
             m_t->screen.picture.copy(100, 200, 200, 100));
}

void RecogniseModeTest::cancel_and_small_drags_change_nothing() {
    App& a = *m_t->app;
    m_t->screen.picture = pattern_image(QSize(1366, 768));
    a.text_bottom->setPlainText(QStringLiteral("kept"));
    a.screenGrab();
    drag(a.f1, QPoint(100, 100), QPoint(105, 300));
    QVERIFY(a.f1);
    a.screenGrab();  // one overlay at a time
    QCOMPARE(m_t->screen.grabs, 1);
    a.f1->close_button()->click();
    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(m_t->web.requests.empty());
}

QTEST_MAIN(RecogniseModeTest)
#include "test_recognise_mode.moc"

#include "app/app.h"
#include "app/deploy_settings.h"
#include "app/pane.h"
#include "capture/ocr_client.h"
#include "capture/selection_overlay.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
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

// A screen with one line of text at (300, 300) on a 700 x 60 ground, by default dark on
// white as an editor shows it.
QImage screen_with_text(const QString& text, const QString& family, int px,
                        const QColor& ink = QColor(20, 20, 20), const QColor& ground = Qt::white) {
    QImage screen = pattern_image(QSize(1366, 768));
    QPainter painter(&screen);
    painter.fillRect(QRect(290, 290, 700, 60), ground);
    QFont font(family);
    font.setPixelSize(px);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(300, 300, 680, 40), Qt::AlignLeft | Qt::AlignVCenter, text);
    return screen;
}

// The local engine with the language data the tests are given (under Wine: the build
// machine's, through Wine's drive for the root folder).
DeploySettings local_settings() {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.ocr_engine = OcrEngine::Local;
    settings.tessdata_dir = qEnvironmentVariable("KESTRUNE_TEST_TESSDATA");
    return settings;
}

// Edits (insertions, deletions, substitutions) between two texts, in code points.
int edit_distance(const QString& a_text, const QString& b_text) {
    const QList<uint> a = a_text.toUcs4();
    const QList<uint> b = b_text.toUcs4();
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) {
        row[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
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
    void local_engine_reads_the_region_data();
    void local_engine_reads_the_region();
    void local_engine_without_language_data();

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

void RecogniseModeTest::local_engine_reads_the_region_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("px");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<int>("tolerated");  // character errors, from the measured error rate
    const QColor dark(20, 20, 20);
    const QColor white(Qt::white);
    QTest::newRow("Chinese") << QStringLiteral("识别结果放进可编辑的文本框")
                             << QStringLiteral("Noto Sans CJK SC") << 20 << dark << white << 1;
    QTest::newRow("English") << QStringLiteral("The quick brown fox jumps over the lazy dog.")
                             << QStringLiteral("DejaVu Sans") << 16 << dark << white << 1;
    // A dark theme: the engine wants dark text on light.
    QTest::newRow("Chinese, light on dark")
        << QStringLiteral("没有网络时，文字由本机的识别引擎读取。")
        << QStringLiteral("WenQuanYi Micro Hei") << 14 << QColor(230, 230, 230)
        << QColor(30, 30, 30) << 1;
    // Hints, placeholders and disabled labels: grey, small and thin.
    QTest::newRow("Chinese, small and grey")
        << QStringLiteral("翻译结果显示在右侧的文本框中，可以随时修改。")
        << QStringLiteral("WenQuanYi Micro Hei") << 13 << QColor(170, 170, 170) << white << 1;
    // Read at first as English (Latin letters, low confidence), then in Chinese alone.
    QTest::newRow("Chinese, grey, first taken for English")
        << QStringLiteral("没有网络时，文字由本机的识别引擎读取。")
        << QStringLiteral("Noto Sans CJK SC") << 13 << QColor(140, 140, 140) << white << 1;
}

void RecogniseModeTest::local_engine_reads_the_region() {
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, px);
    QFETCH(QColor, ink);
    QFETCH(QColor, ground);
    QFETCH(int, tolerated);
    m_t = std::make_unique<TestApp>(local_settings());
    m_t->app->start();
    m_t->web.requests.clear();
    App& a = *m_t->app;
    m_t->screen.picture = screen_with_text(text, family, px, ink, ground);
    a.text_bottom->setPlainText(QStringLiteral("previous text"));

    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));

    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    const QString pane = a.text_bottom->toPlainText();
    QVERIFY2(pane.endsWith(QLatin1Char('\n')) && pane.count(QLatin1Char('\n')) == 1,
             qPrintable(pane));
    QVERIFY2(edit_distance(pane.chopped(1), text) <= tolerated, qPrintable(pane));
    QCOMPARE(QGuiApplication::clipboard()->text(), pane.chopped(1));
    QVERIFY(m_t->web.requests.empty());  // nothing left the machine
    QVERIFY(m_t->messages.boxes.empty());
    QCOMPARE(a.label_end->toolTip(), QStringLiteral("最近一次文字识别由本机识别引擎完成"));
}

void RecogniseModeTest::local_engine_without_language_data() {
    QTemporaryDir empty;
    DeploySettings settings = local_settings();
    settings.tessdata_dir = empty.path();
    m_t = std::make_unique<TestApp>(settings);
    m_t->app->start();
    App& a = *m_t->app;
    m_t->screen.picture =
        screen_with_text(QStringLiteral("text"), QStringLiteral("DejaVu Sans"), 16);
    a.text_bottom->setPlainText(QStringLiteral("previous text"));

    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));

    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const RecordingMessages::Box& box = m_t->messages.boxes.front();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.contains(QStringLiteral("chi_sim.traineddata")) &&
                 box.text.contains(QStringLiteral("tesseract-ocr-chi-sim")),
             qPrintable(box.text));
    // As when the service fails: the pane was emptied for the result, and nothing came.
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QVERIFY(m_t->web.requests.empty());
}

QTEST_MAIN(RecogniseModeTest)
#include "test_recognise_mode.moc"

#include "app/app.h"
#include "app/pane.h"
#include "capture/selection_overlay.h"
#include "core/deploy_settings.h"
#include "ocr/tesseract_engine.h"
#include "ocr/tesseract_prepare.h"
#include "services/ocr_client.h"
#include "support/fake_ports.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    // The card covers x 560 to 1319 and y 100 to 399, which is exactly the region
    // codes_are_read_on_the_machine() drags. It leaves a blank margin around the code, so none of
    // the pattern gets into the region.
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
    // The ground runs from (290, 290) to (990, 350). The tests drag from (292, 292) to (985, 345),
    // just inside it, so the engine sees only text and ground.
    painter.fillRect(QRect(290, 290, 700, 60), ground);
    QFont font(family);
    // The size is set in pixels, so the height of the letters does not depend on the screen's DPI.
    font.setPixelSize(px);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(300, 300, 680, 40), Qt::AlignLeft | Qt::AlignVCenter, text);
    return screen;
}

// The local engine with the language data the tests are given (under Wine: the build
// machine's, through Wine's drive for the root folder).
QString runtime_name() {
#ifdef Q_OS_WIN
    return QStringLiteral("onnxruntime.dll");
#else
    return QStringLiteral("libonnxruntime.so.1");
#endif
}

// The language data comes from an environment variable read at run time and may be empty; the
// models' folder is fixed when the test is built.
DeploySettings local_settings() {
    DeploySettings settings = DeploySettings::compiled_defaults();
    settings.ocr_engine = OcrEngine::Local;
    settings.tessdata_dir = qEnvironmentVariable("KESTRUNE_TEST_TESSDATA");
    settings.ocr_models_dir = QStringLiteral(KESTRUNE_TEST_MODELS);
    return settings;
}

// Edits (insertions, deletions, substitutions) between two texts, in code points.
int edit_distance(const QString& a_text, const QString& b_text) {
    // Code points rather than UTF-16 units, so a character made of a surrogate pair counts as one
    // edit, not two.
    const QList<uint> a = a_text.toUcs4();
    const QList<uint> b = b_text.toUcs4();
    // One row of the usual distance table is enough. After round i, row[j] is the distance between
    // the first i characters of a and the first j of b; before the first round it is j, the
    // insertions needed to start from nothing.
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) {
        row[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Keeps the value up and to the left, which the loop would otherwise have overwritten by
        // the time it is needed.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            // The cheapest of a deletion, an insertion, and a match or substitution. For "ab"
            // against "b" the row starts as 0 1, becomes 1 1 after "a" and 2 1 after "b", so the
            // distance is 1.
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Builds a response that counts as arrived, whatever its status.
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
    void last_region_read_again();
    void local_engine_reads_the_region_data();
    void local_engine_reads_the_region();
    void local_engine_without_language_data_data();
    void local_engine_without_language_data();
    void local_models_missing_or_damaged_data();
    void local_models_missing_or_damaged();
    void models_runtime_without_visual_cpp_runtime();
    void local_recognition_can_be_stopped_data();
    void local_recognition_can_be_stopped();
    void local_engine_gives_up_at_its_deadline();
    void language_data_in_a_folder_of_any_name();
    void large_text_is_reduced_before_reading();
    void a_picture_file_that_does_not_decode();
    void models_folder_missing();
    void auto_needs_both_keys_from_the_file_data();
    void auto_needs_both_keys_from_the_file();

  private:
    std::unique_ptr<TestApp> m_t;
    // Read when the recognition request comes in, not when the answer is installed, so a test can
    // still set the status and the body after init().
    int m_recognition_status = 200;
    QByteArray m_recognition_body;
};

// Starts an app on default settings with both service addresses scripted. The log is cleared after
// start() to drop the version probe, so a test can require that no request was sent.
void RecogniseModeTest::init() {
    m_t = std::make_unique<TestApp>();
    m_t->web.answer = [this](const HttpRequest& request) {
        if (request.url.path() == QLatin1String("/oauth/2.0/token")) {
            return answer(200, R"({"access_token": "tok"})");
        }
        if (request.url.path() == QLatin1String("/rest/2.0/ocr/v1/general_basic")) {
            return answer(m_recognition_status, m_recognition_body);
        }
        // Everything else, the version probe included, gets an empty response.
        return HttpResponse{};
    };
    m_t->app->start();
    m_t->web.requests.clear();
    // The clipboard outlives the app, so it is set anew for every row; "before" then shows whether
    // a test has written to it.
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
    // Starts from the wide layout, so that the narrow size after the click shows that the button
    // collapses the window.
    a.root_width_950();
    a.text_bottom->setPlainText(QStringLiteral("previous text"));
    // A small picture that has to be unchanged at the end: a region taken for recognition does not
    // replace the picture held in global_img.
    const QImage screenshot = pattern_image(QSize(5, 5));
    a.global_img = screenshot;

    a.button("bitmap1")->click();
    QVERIFY(a.f1);
    QCOMPARE(a.root->size(), QSize(500, 405));
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("previous text"));  // not emptied
    // Dragged from the bottom right corner to the top left, so the overlay has to sort the corners
    // itself.
    drag(a.f1, QPoint(1320, 400), QPoint(560, 100));

    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(a.text_bottom->toPlainText(), text);
    // No request was sent, so the code was read on the machine, and its text goes to the pane but
    // not to the clipboard.
    QVERIFY(m_t->web.requests.empty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(m_t->clipboard.pictures.empty());
    QCOMPARE(a.global_img, screenshot);
}

// Gives the service's reply and what it leaves in the pane and on the clipboard. The two differ
// only for recognised lines, where the clipboard goes without the last line break.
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
    // An empty result is copied too: the clipboard loses "before" and does not keep it.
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
    // Dragged up and to the left. The region starts at (100, 200) and measures 300 - 100 = 200 by
    // 300 - 200 = 100 pixels, as the sent picture has to show.
    drag(a.f1, QPoint(300, 300), QPoint(100, 200));

    QVERIFY(!a.f1);
    QCOMPARE(a.text_bottom->toPlainText(), pane);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // The token request comes first and the recognition second, hence index 1 below.
    QCOMPARE(m_t->web.requests.size(), std::size_t(2));
    const HttpRequest& recognition = m_t->web.requests[1];
    QVERIFY(recognition.body.startsWith("image="));
    // Undoes the upload step by step: drops "image=", then the percent encoding, then Base64, and
    // decodes the PNG.
    const QImage sent = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromPercentEncoding(recognition.body.mid(6))), "PNG");
    QCOMPARE(sent.size(), QSize(200, 100));
    // PNG loses nothing, so the pixels have to match exactly. The decoder may choose another pixel
    // format, so the picture is converted before the comparison.
    QCOMPARE(sent.convertToFormat(QImage::Format_RGB888),
             m_t->screen.picture.copy(100, 200, 200, 100));
}

void RecogniseModeTest::last_region_read_again() {
    App& a = *m_t->app;
    a.root->show();
    a.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(a.root));
    a.text_bottom->setFocus();
    // None yet: a note, and the screen is not taken.
    QTest::keyClick(a.text_bottom, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(m_t->screen.grabs, 0);
    QCOMPARE(a.label_end2->text(), QStringLiteral("还没有可以重复识别的区域。"));

    m_t->screen.picture = screen_with(QStringLiteral("qr_ascii.png"));
    a.screenGrab();
    drag(a.f1, QPoint(1320, 400), QPoint(560, 100));
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("https://kestrune.example/ocr?v=1"));

    // The same place shows another code now (the next slide): read there, with no overlay.
    // (The key's binding is shown above; after the overlay the window's activation is the
    // desktop's to give back, later under Wine, so the operation is called.)
    m_t->screen.picture = screen_with(QStringLiteral("code128.png"));
    a.repeat_last_region();
    QVERIFY(!a.f1);
    QCOMPARE(m_t->screen.grabs, 2);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("KESTRUNE-128"));
    // Elsewhere on the screen nothing changed the reading: only the selection was read.
    QVERIFY(m_t->web.requests.empty());
    // A screenshot-mode selection is not one to repeat: the recognise one stays.
    a.screenGrab2();
    drag(a.f1, QPoint(10, 10), QPoint(60, 60));
    m_t->screen.picture = screen_with(QStringLiteral("qr_chinese.png"));
    a.repeat_last_region();
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("你好"));
}

void RecogniseModeTest::cancel_and_small_drags_change_nothing() {
    App& a = *m_t->app;
    m_t->screen.picture = pattern_image(QSize(1366, 768));
    a.text_bottom->setPlainText(QStringLiteral("kept"));
    a.screenGrab();
    // 200 pixels high but only 5 wide: one side that is too short is enough to ignore the drag,
    // and the overlay stays open for another try.
    drag(a.f1, QPoint(100, 100), QPoint(105, 300));
    QVERIFY(a.f1);
    a.screenGrab();  // one overlay at a time
    QCOMPARE(m_t->screen.grabs, 1);
    // Closing brings the window back and leaves the pane, the clipboard and the service untouched.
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
    // The highest edit distance that still passes. One wrong, added or lost character is allowed
    // in each of these rows.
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
    // Replaces the app from init(). The new one has no scripted service, and its log is cleared
    // after start() so that any request by the recognition would show.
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
    // One line in the picture has to give exactly one line in the pane, closed by a line break.
    // chopped(1) takes that break off before the text is compared.
    QVERIFY2(pane.endsWith(QLatin1Char('\n')) && pane.count(QLatin1Char('\n')) == 1,
             qPrintable(pane));
    QVERIFY2(edit_distance(pane.chopped(1), text) <= tolerated, qPrintable(pane));
    QCOMPARE(QGuiApplication::clipboard()->text(), pane.chopped(1));
    QVERIFY(m_t->web.requests.empty());  // nothing left the machine
    QVERIFY(m_t->messages.boxes.empty());
    QCOMPARE(a.label_end->toolTip(), QStringLiteral("最近一次文字识别由本机识别引擎完成"));
}

// What to install depends on the platform, so the expected words do too. The words that must not
// appear catch advice meant for the other platform, and languages that were not configured.
void RecogniseModeTest::local_engine_without_language_data_data() {
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QStringList>("named");      // in the message
    QTest::addColumn<QStringList>("not_named");  // nowhere in it
#ifdef Q_OS_WIN
    // The package carries the data beside the program: no Debian package or path.
    QTest::newRow("default languages")
        << "chi_sim+eng" << QStringList{"chi_sim.traineddata", "eng.traineddata", "重新安装"}
        << QStringList{"tesseract-ocr-", "/usr/share"};
    QTest::newRow("others configured")
        << "eng+deu" << QStringList{"eng.traineddata", "deu.traineddata", "重新安装"}
        << QStringList{"chi_sim", "tesseract-ocr-", "/usr/share"};
#else
    QTest::newRow("default languages") << "chi_sim+eng"
                                       << QStringList{"chi_sim.traineddata", "eng.traineddata",
                                                      "tesseract-ocr-chi-sim", "tesseract-ocr-eng"}
                                       << QStringList{"重新安装本程序"};
    QTest::newRow("others configured") << "eng+deu"
                                       << QStringList{"eng.traineddata", "deu.traineddata",
                                                      "tesseract-ocr-eng", "tesseract-ocr-deu"}
                                       << QStringList{"chi", "重新安装本程序"};
#endif
}

void RecogniseModeTest::local_engine_without_language_data() {
    QFETCH(QString, languages);
    QFETCH(QStringList, named);
    QFETCH(QStringList, not_named);
    QTemporaryDir empty;
    DeploySettings settings = local_settings();
    // Both folders are the same empty one, so neither the language data nor the models can be
    // found, whatever is installed on the machine.
    settings.tessdata_dir = empty.path();
    settings.ocr_models_dir = empty.path();  // no models' runtime: Tesseract reads
    settings.local_ocr_languages = languages;
    m_t = std::make_unique<TestApp>(settings);
    m_t->app->start();
    App& a = *m_t->app;
    m_t->screen.picture =
        screen_with_text(QStringLiteral("text"), QStringLiteral("DejaVu Sans"), 16);
    a.text_bottom->setPlainText(QStringLiteral("previous text"));
    // A modal box under the overlay would leave the user before a dimmed, frozen screen.
    bool overlay_gone = false;
    // Runs when the box comes up and notes the state at that moment; once screenGrab() and drag()
    // are over, it could no longer be told whether the overlay was closed before the box or after
    // it.
    m_t->messages.on_box = [&a, &overlay_gone] {
        overlay_gone = !a.f1 && a.root->isVisible() && !a.root->isMinimized();
    };

    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));

    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QVERIFY(overlay_gone);
    const RecordingMessages::Box& box = m_t->messages.boxes.front();
    QCOMPARE(box.kind, QStringLiteral("warning"));
    for (const QString& word : named) {
        QVERIFY2(box.text.contains(word), qPrintable(word + QLatin1String(": ") + box.text));
    }
    for (const QString& word : not_named) {
        QVERIFY2(!box.text.contains(word), qPrintable(word + QLatin1String(": ") + box.text));
    }
    // As when the service fails: the pane was emptied for the result, and nothing came.
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QVERIFY(m_t->web.requests.empty());
}

// A program built with the models that finds no models folder (copied without it, a broken
// install): Tesseract reads, and the user is told so once.
void RecogniseModeTest::models_folder_missing() {
    if (!QFile::exists(QDir(QStringLiteral(KESTRUNE_TEST_MODELS)).filePath(runtime_name())))
        QSKIP("the build has no models (KESTRUNE_FETCH_OCR_MODELS=OFF)");
    QTemporaryDir empty;
    DeploySettings settings = local_settings();
    settings.ocr_models_dir = empty.path();
    m_t = std::make_unique<TestApp>(settings);
    m_t->app->start();
    App& a = *m_t->app;
    m_t->screen.picture =
        screen_with_text(QStringLiteral("识别结果"), QStringLiteral("Noto Sans CJK SC"), 20);
    for (int round = 0; round < 2; ++round) {
        a.screenGrab();
        drag(a.f1, QPoint(292, 292), QPoint(985, 345));
        QVERIFY2(a.text_bottom->toPlainText().contains(QStringLiteral("识别")),
                 qPrintable(a.text_bottom->toPlainText()));
        QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    }
    const RecordingMessages::Box& box = m_t->messages.boxes.front();
    QCOMPARE(box.kind, QStringLiteral("information"));
    QVERIFY2(box.text.contains(QStringLiteral("没有找到本地识别模型")) &&
                 box.text.contains(QStringLiteral("Tesseract")),
             qPrintable(box.text));
}

// Windows without the Visual C++ runtime that ONNX Runtime's library needs (run under Wine
// with those DLLs disabled): Tesseract reads, and the user learns what to install.
void RecogniseModeTest::models_runtime_without_visual_cpp_runtime() {
    // Only the run that disables those DLLs sets this variable to 1; elsewhere the condition does
    // not exist and the test is skipped.
    if (qEnvironmentVariableIntValue("KESTRUNE_EXPECT_NO_VC_RUNTIME") != 1)
        QSKIP(
            "run with the Visual C++ runtime's DLLs disabled (test_recognise_mode_no_vc_runtime)");
    m_t = std::make_unique<TestApp>(local_settings());
    m_t->app->start();
    App& a = *m_t->app;
    m_t->screen.picture =
        screen_with_text(QStringLiteral("识别结果"), QStringLiteral("Noto Sans CJK SC"), 20);
    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const QString text = m_t->messages.boxes.front().text;
    // Information and not a warning, because the text was still read, as the pane shows below.
    QVERIFY2(m_t->messages.boxes.front().kind == QStringLiteral("information"), qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Visual C++")) && text.contains(QStringLiteral("Tesseract")),
        qPrintable(text));
    // Looks for part of the text only: the point is that Tesseract has read the region, not how
    // well.
    QVERIFY2(a.text_bottom->toPlainText().contains(QStringLiteral("识别")),
             qPrintable(a.text_bottom->toPlainText()));
}

// Each row names one file and whether it is absent or filled with bytes that are not its format.
// The runtime's name depends on the platform.
void RecogniseModeTest::local_models_missing_or_damaged_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("damaged");  // else missing
    const QString runtime = runtime_name();
    QTest::newRow("line finder missing") << QStringLiteral("ch_PP-OCRv4_det_infer.onnx") << false;
    QTest::newRow("line reader damaged") << QStringLiteral("ch_PP-OCRv4_rec_infer.onnx") << true;
    QTest::newRow("character list missing") << QStringLiteral("ppocr_keys_v1.txt") << false;
    QTest::newRow("runtime damaged") << runtime << true;
}

// The user learns which file is at fault and what to do: a model missing or damaged empties
// the pane, as when the service fails, and leaves the clipboard alone; a runtime that will not load
// leaves Tesseract to read, and says once what would bring the models back.
void RecogniseModeTest::local_models_missing_or_damaged() {
    QFETCH(QString, file);
    QFETCH(bool, damaged);
    QTemporaryDir models;
    const QDir source(QStringLiteral(KESTRUNE_TEST_MODELS));
    for (const QString& name : source.entryList(QDir::Files)) {
        QVERIFY(QFile::copy(source.filePath(name), models.filePath(name)));
        QFile(models.filePath(name))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QVERIFY(QFile::remove(models.filePath(file)));
    if (damaged) {
        QFile broken(models.filePath(file));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, '\x5a'));
    }
    DeploySettings settings = local_settings();
    settings.ocr_models_dir = models.path();
    m_t = std::make_unique<TestApp>(settings);
    m_t->app->start();
    m_t->web.requests.clear();
    App& a = *m_t->app;
    m_t->screen.picture =
        screen_with_text(QStringLiteral("识别结果"), QStringLiteral("Noto Sans CJK SC"), 20);
    a.text_bottom->setPlainText(QStringLiteral("previous text"));

    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const QString text = m_t->messages.boxes.front().text;
    QVERIFY2(text.contains(file) && text.contains(QStringLiteral("重新安装本程序")),
             qPrintable(text));
    QVERIFY(m_t->web.requests.empty());
    if (file != runtime_name()) {
        QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
        QCOMPARE(a.text_bottom->toPlainText(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        return;
    }
    QVERIFY2(m_t->messages.boxes.front().kind == QStringLiteral("information"), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Tesseract")), qPrintable(text));
    QVERIFY2(a.text_bottom->toPlainText().contains(QStringLiteral("识别")),
             qPrintable(a.text_bottom->toPlainText()));
    // Told once: the next recognition reads without a word.
    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QVERIFY(a.text_bottom->toPlainText().contains(QStringLiteral("识别")));
}

namespace {

// A whole screen of small text: several seconds of reading.
QImage screen_full_of_text() {
    // 48 lines, from y = 4 in steps of 16 up to 756, and the sentence is drawn twice to run across
    // the screen. This is the slow input for the tests of stopping and of the deadline.
    QImage screen(1366, 768, QImage::Format_RGB888);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    const QString line = QStringLiteral(
        "The engine reads every line of this screen, word by word, column after column; ");
    for (int y = 4; y < 760; y += 16) {
        painter.drawText(QPoint(4, y + 12), line + line);
    }
    return screen;
}

}  // namespace

// Esc or the cancel button stops a long recognition; the pane keeps what it held, the
// clipboard too, and a note says why nothing came. Other input waits meanwhile.
void RecogniseModeTest::local_recognition_can_be_stopped_data() {
    QTest::addColumn<bool>("button");
    QTest::newRow("Esc") << false;
    QTest::newRow("cancel button") << true;
}

// The recognition runs inside drag(), so the test cannot act between two statements. A timer does
// it, which works because events are still handled during the recognition.
void RecogniseModeTest::local_recognition_can_be_stopped() {
    QFETCH(bool, button);
    m_t = std::make_unique<TestApp>(local_settings());
    m_t->app->start();
    m_t->web.requests.clear();
    App& a = *m_t->app;
    m_t->screen.picture = screen_full_of_text();
    a.text_bottom->setPlainText(QStringLiteral("previous text"));

    bool progress_shown = false;
    bool typing_ignored = false;
    bool stopped = false;
    // Once the progress shows (after a second), the test types into the pane, then stops.
    QTimer probe;
    probe.setInterval(50);
    connect(&probe, &QTimer::timeout, &a, [&] {
        // Does nothing until the cancel button shows, and nothing more once the stop has been
        // sent, so each key is sent only once.
        if (stopped || !a.ocr_cancel->isVisible()) {
            return;
        }
        progress_shown = a.label_end2->text().contains(QStringLiteral("正在识别"));
        QTest::keyClick(a.text_bottom, Qt::Key_X);
        // Sent to the window as a shortcut. It must not open a second overlay in the middle of a
        // recognition, hence the test for f1 below.
        QTest::keyClick(a.root, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        typing_ignored = a.text_bottom->toPlainText() == QStringLiteral("previous text") && !a.f1;
        if (button) {
            QTest::mouseClick(a.ocr_cancel, Qt::LeftButton);
        } else {
            // Escape goes to the pane, where ordinary typing is being ignored, so it has to work
            // without the focus on the cancel button.
            QTest::keyClick(a.text_bottom, Qt::Key_Escape);
        }
        stopped = true;
    });
    probe.start();
    QElapsedTimer elapsed;
    elapsed.start();
    a.screenGrab();
    drag(a.f1, QPoint(0, 0), QPoint(1365, 767));
    probe.stop();

    // Checked first: if the recognition ended before the timer saw the button, the flags that
    // follow were never set.
    QVERIFY(stopped);
    QVERIFY(progress_shown);
    QVERIFY(typing_ignored);
    QVERIFY(!a.f1);
    QVERIFY(!a.ocr_cancel->isVisible());
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("previous text"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY2(a.label_end2->text().contains(QStringLiteral("取消")),
             qPrintable(a.label_end2->text()));
    QVERIFY(m_t->messages.boxes.empty());
    QVERIFY(m_t->web.requests.empty());
    // The engine stays loaded and usable.
    m_t->screen.picture =
        screen_with_text(QStringLiteral("The quick brown fox."), QStringLiteral("DejaVu Sans"), 16);
    // A second recognition with the same app shows that the stop was for one reading only.
    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));
    QVERIFY2(a.text_bottom->toPlainText().contains(QStringLiteral("quick brown")),
             qPrintable(a.text_bottom->toPlainText()));
}

void RecogniseModeTest::local_engine_gives_up_at_its_deadline() {
    TesseractEngine engine(QStringLiteral("eng"), local_settings().tessdata_dir);
    OcrControl control;
    // Far less than the seconds a full screen takes, so the limit is reached in the middle of
    // reading.
    control.deadline_ms = 50;
    const LocalOcrResult result = engine.recognise(screen_full_of_text(), control);
    // A reading that timed out gives no text at all, not the part read so far.
    QVERIFY(!result.text);
    QVERIFY(result.stopped == OcrStop::TimedOut);
    // Without a deadline the same engine reads the picture to its end.
    OcrControl unlimited;
    // A strip 60 pixels high keeps this quick: it holds the lines with baselines at 16, 32 and 48,
    // enough for the words looked for below.
    const LocalOcrResult whole =
        engine.recognise(screen_full_of_text().copy(0, 0, 700, 60), unlimited);
    QVERIFY(whole.stopped == OcrStop::None);
    QVERIFY2(whole.text && whole.text->contains(QStringLiteral("engine reads")),
             qPrintable(whole.text.value_or(whole.error)));
}

// Tesseract opens its data with the C library, which on Windows knows only the ANSI code
// page; the folder's name here is outside both 936 and 1252 (a user name in Hangul, Chinese
// on an English system), for the data and for the working folder.
void RecogniseModeTest::language_data_in_a_folder_of_any_name() {
    // With no folder configured for the tests, the files are copied from the program's default
    // one.
    const QString source = local_settings().tessdata_dir.isEmpty() ? default_tessdata_dir()
                                                                   : local_settings().tessdata_dir;
    QTemporaryDir home;
    const QString user = home.filePath(QStringLiteral("张三-김민준"));
    const QString data = user + QStringLiteral("/tessdata");
    if (!QDir().mkpath(data)) {
        // Wine names the host's files in the host locale's character set; the Windows tests
        // run this once more with one that holds every name.
        QSKIP("this file system cannot hold the folder's name");
    }
    for (const char* name : {"eng.traineddata", "chi_sim.traineddata"}) {
        QVERIFY(QFile::copy(source + QLatin1Char('/') + QLatin1String(name),
                            data + QLatin1Char('/') + QLatin1String(name)));
    }
    const QString before = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back before the result is
    // checked, because a failed check leaves the function at once, and before the temporary folder
    // is removed.
    QVERIFY(QDir::setCurrent(user));
    TesseractEngine engine(QStringLiteral("chi_sim+eng"), data);
    const LocalOcrResult result = engine.recognise(
        screen_with_text(QStringLiteral("The quick brown fox."), QStringLiteral("DejaVu Sans"), 16)
            .copy(290, 290, 700, 60));
    QDir::setCurrent(before);
    QVERIFY2(result.text && result.text->contains(QStringLiteral("quick brown")),
             qPrintable(result.text.value_or(result.error)));
}

// A photo or a slide: lines far higher than screen text cost time at full size and read no
// better.
void RecogniseModeTest::large_text_is_reduced_before_reading() {
    QImage photo(2400, 900, QImage::Format_RGB888);
    photo.fill(QColor(235, 235, 225));
    QPainter painter(&photo);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(160);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 40));
    painter.drawText(QPoint(80, 300), QStringLiteral("Quarterly report"));
    painter.drawText(QPoint(80, 600), QStringLiteral("Draft version"));
    // Ends the painting before the picture is read.
    painter.end();
    const QImage prepared = prepare_for_ocr(photo);
    // Less than half the width, so under 1200 pixels from 2400.
    QVERIFY2(prepared.width() < photo.width() / 2, qPrintable(QString::number(prepared.width())));
    TesseractEngine engine(QStringLiteral("eng"), local_settings().tessdata_dir);
    const LocalOcrResult result = engine.recognise(photo);
    // The exact text is required, line breaks included. If nothing was read, the comparison shows
    // the engine's error in its place.
    QCOMPARE(result.text.value_or(result.error),
             QStringLiteral("Quarterly report\nDraft version\n"));

    // A dialog's frame puts ink in every row as a photo does, but its text is small: it is
    // never reduced.
    QImage dialog(600, 160, QImage::Format_RGB888);
    dialog.fill(Qt::white);
    QPainter frame(&dialog);
    frame.setPen(QColor(90, 90, 90));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the frame is
    // made smaller to keep its right and bottom edges inside the picture.
    frame.drawRect(dialog.rect().adjusted(0, 0, -1, -1));
    font.setPixelSize(13);
    frame.setFont(font);
    frame.setPen(QColor(20, 20, 20));
    frame.drawText(QPoint(20, 60), QStringLiteral("Save changes before closing?"));
    frame.end();
    // At least the original width: small text may be enlarged but not reduced.
    QVERIFY(prepare_for_ocr(dialog).width() >= dialog.width());
    const LocalOcrResult framed = engine.recognise(dialog);
    QVERIFY2(framed.text && framed.text->contains(QStringLiteral("changes before")),
             qPrintable(framed.text.value_or(framed.error)));
}

// An imported picture file that is damaged is no picture without text: the user learns that
// the file could not be read, and why, and the clipboard keeps what it held.
void RecogniseModeTest::a_picture_file_that_does_not_decode() {
    m_t = std::make_unique<TestApp>(local_settings());
    m_t->app->start();
    App& a = *m_t->app;
    QTemporaryDir dir;
    QImage drawn(40, 30, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        drawn.save(&buffer, "PNG");
    }
    const QString path = dir.filePath(QStringLiteral("cut.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png.left(png.size() / 2));
    file.close();
    m_t->files.answers << path;

    a.openfile();

    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    const QString text = m_t->messages.boxes.front().text;
    QVERIFY2(text.contains(QStringLiteral("无法读取")), qPrintable(text));
    QVERIFY(!a.text_bottom->toPlainText().contains(kOcrUnrecognisable));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// vt_config.ini saved from an empty dialog holds no keys: auto still reads on the machine.
void RecogniseModeTest::auto_needs_both_keys_from_the_file_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("service");
    QTest::newRow("both keys") << QByteArray("[ocr]\nclient_id = k\nsecret = s\n") << true;
    QTest::newRow("empty fields") << QByteArray("[ocr]\nclient_id = \nsecret = \n") << false;
    QTest::newRow("secret empty") << QByteArray("[ocr]\nclient_id = k\nsecret =\n") << false;
}

void RecogniseModeTest::auto_needs_both_keys_from_the_file() {
    QFETCH(QByteArray, file);
    QFETCH(bool, service);
    DeploySettings settings = local_settings();
    settings.ocr_engine = OcrEngine::Auto;
    // Without a default pair the file is the only source of keys, so its content alone decides.
    settings.ocr_default = CredentialPair{};
    m_t = std::make_unique<TestApp>(settings);
    // Written after TestApp has made its working folder and before start() reads it. The explicit
    // close gets the bytes to disk, since the QFile lives on to the end of the test.
    QFile keys(QDir(m_t->working_dir).filePath(QStringLiteral("vt_config.ini")));
    QVERIFY(keys.open(QIODevice::WriteOnly));
    keys.write(file);
    keys.close();
    // Nothing is answered, so choosing the service shows up as a request and an error in the pane.
    // That error also shows that auto does not turn to the local engine when the service fails.
    m_t->web.answer = [](const HttpRequest&) { return HttpResponse{}; };
    m_t->app->start();
    m_t->web.requests.clear();
    App& a = *m_t->app;
    m_t->screen.picture =
        screen_with_text(QStringLiteral("The quick brown fox."), QStringLiteral("DejaVu Sans"), 16);
    a.screenGrab();
    drag(a.f1, QPoint(292, 292), QPoint(985, 345));
    const QString pane = a.text_bottom->toPlainText();
    if (service) {
        QVERIFY(!m_t->web.requests.empty());
        QCOMPARE(pane, kServiceError);
    } else {
        QVERIFY(m_t->web.requests.empty());
        QVERIFY2(pane.contains(QStringLiteral("quick brown")), qPrintable(pane));
    }
}

QTEST_MAIN(RecogniseModeTest)
#include "test_recognise_mode.moc"

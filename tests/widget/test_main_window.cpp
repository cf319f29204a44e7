/*
 * Drives the main window through a TestApp whose web, screen, file and message ports are fakes,
 * and checks what a user would see: title, keys in use, geometry, the two layouts, scrolling,
 * character count, undo and the attribution label. Each test builds its own TestApp and prepares
 * whatever start() depends on, such as the web answer, the screen size or the settings file,
 * before calling start(). After that it acts on the App's public widgets and methods directly and
 * compares the outcome. Tests with a _data partner run once for each row of its table.
 */
#include "app/app.h"
#include "app/pane.h"
#include "support/fake_ports.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The OCR pair and the translation pair differ, so a test can tell which of them ended up in a
// field. The manifest host lies under the reserved .invalid domain, which never resolves, so a
// request that slipped past the fake could not reach a real server.
DeploySettings test_settings() {
    DeploySettings s = DeploySettings::compiled_defaults();
    s.manifest_url = QStringLiteral("https://updates.invalid/down/ocr_updata.json");
    s.ocr_default = {QStringLiteral("ocrdefaultkey0000000000a"),
                     QStringLiteral("ocrdefaultsecret000000000000000a")};
    s.translate_default = {QStringLiteral("trdefaultkey00000000000b"),
                           QStringLiteral("trdefaultsecret0000000000000000b")};
    return s;
}

// The file is flushed and closed when f leaves scope, so the program can read it as soon as this
// returns. A failed open records a test failure but leaves only this helper; the calling test goes
// on.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Asks whether the widget would be visible if its window were, so the answer depends on the
// layout's own show and hide calls and not on whether the window is on a screen.
bool shown(QWidget* w) {
    return w->isVisibleTo(w->window());
}

}  // namespace

// Every private slot without the _data ending is a test, run in the order declared here. No state
// is kept in the object, so the tests do not depend on that order.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void title_from_probe_data();
    void title_from_probe();
    void credentials_data();
    void credentials();
    void window_geometry_and_fonts_data();
    void window_geometry_and_fonts();
    void narrow_at_start_and_layout_switches();
    void clear_in_wide_layout();
    void toolbar_places_wide_buttons();
    void panes_are_fixed_width_and_wrap_anywhere();
    void horizontal_scrollbar_moves_main_pane_only();
    void word_count_refreshes();
    void emptying_is_one_step_back_data();
    void emptying_is_one_step_back();
    void attribution_in_a_font_wider_than_expected_data();
    void attribution_in_a_font_wider_than_expected();
};

// The suffix column is the exact text the title gains after its fixed part; an empty one means the
// probe's answer must leave the title alone.
void MainWindowTest::title_from_probe_data() {
    QTest::addColumn<bool>("arrives");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("suffix");

    const QString none;
    QTest::newRow("no response") << false << 0 << QByteArray() << none;
    QTest::newRow("1.1") << true << 200 << QByteArray(R"({"newversion": 1.1})")
                         << QStringLiteral("  最新版为V1.1，您需要升级。");
    // This row and the next differ only in how the number is written. The title must show 2 as
    // "V2" and 2.0 as "V2.0", so reading both into one floating-point type and printing that would
    // fail one of them.
    QTest::newRow("2 stays whole") << true << 200 << QByteArray(R"({"newversion": 2})")
                                   << QStringLiteral("  最新版为V2，您需要升级。");
    QTest::newRow("2.0 keeps its point") << true << 200 << QByteArray(R"({"newversion": 2.0})")
                                         << QStringLiteral("  最新版为V2.0，您需要升级。");
    // An ordinary literal, since a raw one would keep the \x escapes as text. The mark has to be
    // skipped before the JSON is parsed. 1.10 is the number 1.1, so its last zero is not shown.
    QTest::newRow("byte-order mark")
        << true << 200 << QByteArray("\xEF\xBB\xBF{\"newversion\": 1.10}")
        << QStringLiteral("  最新版为V1.1，您需要升级。");
    // Only a version above the running 1.0 is announced; an equal or lower one adds nothing.
    QTest::newRow("same version") << true << 200 << QByteArray(R"({"newversion": 1.0})") << none;
    QTest::newRow("older") << true << 200 << QByteArray(R"({"newversion": 0.9})") << none;
    // The body alone would announce 1.1, so this row fails if the status is not looked at first.
    QTest::newRow("404 with a usable body")
        << true << 404 << QByteArray(R"({"newversion": 1.1})") << none;
    QTest::newRow("not JSON") << true << 200 << QByteArray("<html>") << none;
    // The version has to be a JSON number. A string that looks like one is ignored, and so is
    // true, which a loose conversion would turn into 1.
    QTest::newRow("string version")
        << true << 200 << QByteArray(R"({"newversion": "1.1"})") << none;
    QTest::newRow("boolean version")
        << true << 200 << QByteArray(R"({"newversion": true})") << none;
}

void MainWindowTest::title_from_probe() {
    QFETCH(bool, arrives);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, suffix);

    TestApp t(test_settings());
    if (arrives) {
        // The handler reads status and body by reference. Both are declared before t and so
        // outlive it, whenever the app sends its request.
        t.web.answer = [&](const HttpRequest&) {
            HttpResponse r;
            r.arrived = true;
            r.status = status;
            r.body = body;
            return r;
        };
    }
    t.app->start();
    // Compared without waiting: the probe's answer must already be in the title when start()
    // returns. The fixed part ends in one space and the suffix begins with two, so three stand
    // between them.
    QCOMPARE(t.app->root->windowTitle(), QStringLiteral("KestruneOCR识别工具 V1.0 ") + suffix);
    // Exactly one request in each row, so an answer that fails or cannot be used is not asked for
    // again.
    QCOMPARE(t.web.requests.size(), std::size_t(1));
    const HttpRequest& probe = t.web.requests.front();
    QCOMPARE(probe.method, QByteArray("GET"));
    QCOMPARE(probe.url.toString(), test_settings().manifest_url);
    QCOMPARE(probe.timeout_ms, 5000);
}

// The file is taken whole or not at all. A row with warned set expects both default values, even
// where the file holds a good client_id, because half a pair from each source would match no
// account.
void MainWindowTest::credentials_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<QString>("ocr_key");
    QTest::addColumn<QString>("ocr_secret");
    QTest::addColumn<bool>("warned");

    const QString dk = test_settings().ocr_default.api_key;
    const QString ds = test_settings().ocr_default.secret_key;
    QTest::newRow("no file") << QByteArray() << dk << ds << false;
    QTest::newRow("file") << QByteArray("[ocr]\nclient_id = mykey\nsecret = mysecret\n")
                          << QStringLiteral("mykey") << QStringLiteral("mysecret") << false;
    // Section names are case-sensitive: [OCR] does not count as [ocr], and the file is refused
    // with a warning.
    QTest::newRow("no section") << QByteArray("[OCR]\nclient_id = mykey\nsecret = mysecret\n") << dk
                                << ds << true;
    QTest::newRow("no secret") << QByteArray("[ocr]\nclient_id = mykey\n") << dk << ds << true;
    // A repeated entry makes the file unusable; neither the first nor the last value wins.
    QTest::newRow("repeated entry")
        << QByteArray("[ocr]\nclient_id = mykey\nsecret = a\nsecret = mysecret\n") << dk << ds
        << true;
}

void MainWindowTest::credentials() {
    QFETCH(QByteArray, file);
    QFETCH(QString, ocr_key);
    QFETCH(QString, ocr_secret);
    QFETCH(bool, warned);

    TestApp t(test_settings());
    if (!file.isEmpty()) {
        // Has to be in the working folder before start(), which is when the keys are read.
        write_file(t.working_dir + QStringLiteral("/vt_config.ini"), file);
    }
    t.app->start();
    QCOMPARE(t.app->client_id, ocr_key);
    QCOMPARE(t.app->secret, ocr_secret);
    if (file.isEmpty() || warned) {
        // Without a usable file the translation pair is its own default pair.
        QCOMPARE(t.app->API_KEY, test_settings().translate_default.api_key);
        QCOMPARE(t.app->SECRET_KEY, test_settings().translate_default.secret_key);
    } else {
        // A usable file serves both services: its [ocr] pair replaces the translation defaults as
        // well.
        QCOMPARE(t.app->API_KEY, ocr_key);
        QCOMPARE(t.app->SECRET_KEY, ocr_secret);
    }
    // The warning may come from the event loop after start() has returned, hence the retry. Where
    // no box is expected the retry passes at once, so the short wait and second comparison below
    // are what catch a late or a second box.
    QTRY_COMPARE(t.messages.boxes.size(), std::size_t(warned ? 1 : 0));
    QTest::qWait(20);
    QCOMPARE(t.messages.boxes.size(), std::size_t(warned ? 1 : 0));
    if (warned) {
        const QString text = t.messages.boxes.front().text;
        QVERIFY(text.contains(QStringLiteral("vt_config.ini")));
        // The warning names the file but must not repeat the key or secret read from it.
        QVERIFY(!text.contains(QStringLiteral("mykey")));
        QVERIFY(!text.contains(QStringLiteral("mysecret")));
    }
}

// The window is centred on the screen with halves rounded down: for 1366x768, (1366 - 500) / 2 =
// 433 and (768 - 405) / 2 = 181.5, which gives 181.
void MainWindowTest::window_geometry_and_fonts_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("label_pixels");  // a 10-point font

    QTest::newRow("1366x768 at 96 DPI") << QSize(1366, 768) << 96.0 << QPoint(433, 181) << 13;
    // Plain conversion of 10 points would give 10 * 120 / 72, about 17 pixels, here and 20 at 144
    // DPI. The labels are expected at 14 and 13 instead, while the 96 and 192 DPI rows do match it
    // with 13 and 27.
    QTest::newRow("1920x1080 at 120 DPI") << QSize(1920, 1080) << 120.0 << QPoint(710, 337) << 14;
    QTest::newRow("1365x767 at 144 DPI") << QSize(1365, 767) << 144.0 << QPoint(432, 181) << 13;
    QTest::newRow("192 DPI keeps the default")
        << QSize(3840, 2160) << 192.0 << QPoint(1670, 877) << 27;
}

void MainWindowTest::window_geometry_and_fonts() {
    QFETCH(QSize, screen);
    QFETCH(double, dpi);
    QFETCH(QPoint, position);
    QFETCH(int, label_pixels);

    TestApp t(test_settings());
    // The fake screen must have its size and DPI before start(), which places the window and
    // chooses the fonts from them.
    t.screen.screen_size = screen;
    t.screen.screen_dpi = dpi;
    t.app->start();
    QWidget* root = t.app->root;
    QCOMPARE(root->pos(), position);
    QCOMPARE(root->size(), QSize(500, 405));
    // Not resizable by the user: the smallest and largest size are the size itself.
    QCOMPARE(root->minimumSize(), QSize(500, 405));
    QCOMPARE(root->maximumSize(), QSize(500, 405));
    QVERIFY(!root->windowIcon().isNull());
    QCOMPARE(root->windowIcon().availableSizes().value(0), QSize(64, 64));
    QCOMPARE(t.app->dpi_scale, dpi / 96.0);
    QCOMPARE(t.app->label_end->font().pixelSize(), label_pixels);
    QCOMPARE(t.app->label_end2->font().pixelSize(), label_pixels);
}

void MainWindowTest::narrow_at_start_and_layout_switches() {
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    const QStringList wide_buttons{"bitmap20", "bitmap21", "bitmap22"};
    // True only if each wide-layout widget is in the expected state. wide_shown(false) therefore
    // means that all are hidden, which is stricter than !wide_shown(true), where a single hidden
    // one would do.
    const auto wide_shown = [&](bool expected) {
        for (const QString& name : wide_buttons) {
            if (shown(a.button(name)) != expected) {
                return false;
            }
        }
        return shown(a.text_bottom2) == expected;
    };
    QCOMPARE(a.root->size(), QSize(500, 405));
    QVERIFY(wide_shown(false));
    QCOMPARE(a.label_end->text(), QStringLiteral("字数：0"));

    a.text_bottom2->setPlainText(QStringLiteral("old translation"));
    a.root_width_950();
    // Despite the method's name the wide window measures 940 pixels; the height stays as it was.
    QCOMPARE(a.root->size(), QSize(940, 405));
    QVERIFY(wide_shown(true));
    QCOMPARE(a.text_bottom2->toPlainText(), QString());

    // Widening again shows nothing twice and empties the pane again.
    QList<QRect> places;
    for (const QString& name : wide_buttons) {
        places.push_back(a.button(name)->geometry());
    }
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
    a.root_width_950();
    QCOMPARE(a.text_bottom2->toPlainText(), QString());
    // Widening twice must reuse the existing buttons; a second set would raise this count above
    // 16.
    QCOMPARE(a.buttons.size(), std::size_t(16));

    // Collapsing keeps the translation; widening, collapsing and widening keeps the places.
    a.text_bottom2->setPlainText(QStringLiteral("kept"));
    a.root_width_500();
    QCOMPARE(a.root->size(), QSize(500, 405));
    QVERIFY(wide_shown(false));
    QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("kept"));
    a.root_width_950();
    // places was recorded after the first widening, so this compares against the layout as it was
    // before the repeated widening and the collapse.
    for (qsizetype i = 0; i < wide_buttons.size(); ++i) {
        QCOMPARE(a.button(wide_buttons[i])->geometry(), places[i]);
    }
}

// Clearing does two things at once: it empties the main pane and returns to the narrow layout. The
// translation is only hidden and keeps its text until the next widening empties it.
void MainWindowTest::clear_in_wide_layout() {
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    a.root_width_950();
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
    a.text_bottom->setPlainText(QStringLiteral("main text"));
    a.clear_text();
    QCOMPARE(a.root->size(), QSize(500, 405));
    QVERIFY(!shown(a.text_bottom2));
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("translation"));
}

void MainWindowTest::toolbar_places_wide_buttons() {
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    a.root_width_950();
    const int row_width = a.Fram_bitmap->width();
    QCOMPARE(row_width, a.Fram_text->width());
    // 15 at the right edge, 16 directly left of it, 14 directly after 13.
    QCOMPARE(a.button("bitmap20")->geometry().right(), row_width - 1);
    QCOMPARE(a.button("bitmap21")->geometry().right() + 1, a.button("bitmap20")->x());
    QCOMPARE(a.button("bitmap22")->x(), a.button("bitmap11")->geometry().right() + 1);
    // 1 to 13 from the left edge, one against the next.
    int x = 0;
    for (std::size_t i = 0; i < 13; ++i) {
        QCOMPARE(a.buttons[i]->x(), x);
        x = a.buttons[i]->geometry().right() + 1;
    }
    // The status labels sit at the left and right edges of the panes row.
    QCOMPARE(a.label_end->x(), 0);
    QCOMPARE(a.label_end2->geometry().right(), row_width - 1);
}

// The main pane is 67 characters wide and 25 lines high, the translation pane 60 characters wide.
// The lower bounds ensure that this much fits; the upper ones, one more character plus 8 pixels or
// one more line, keep the panes from growing beyond it.
void MainWindowTest::panes_are_fixed_width_and_wrap_anywhere() {
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    a.root_width_950();
    for (Pane* pane : {a.text_bottom, a.text_bottom2}) {
        QVERIFY(QFontInfo(pane->font()).fixedPitch());
        QCOMPARE(pane->wordWrapMode(), QTextOption::WrapAnywhere);
        QCOMPARE(pane->lineWrapMode(), QTextEdit::WidgetWidth);
    }
    const QFontMetrics fm(a.text_bottom->font());
    // Measuring "0" alone is enough because the loop above has established that the font is
    // fixed-pitch.
    const int cw = fm.horizontalAdvance(QLatin1Char('0'));
    QVERIFY(a.text_bottom->viewport()->width() >= 67 * cw);
    QVERIFY(a.text_bottom->viewport()->width() < 68 * cw + 8);
    QVERIFY(a.text_bottom2->viewport()->width() >= 60 * cw);
    QVERIFY(a.text_bottom2->viewport()->width() < 61 * cw + 8);
    QVERIFY(a.text_bottom->viewport()->height() >= 25 * fm.lineSpacing());
    QVERIFY(a.text_bottom->viewport()->height() < 26 * fm.lineSpacing());
    // A word longer than a line is broken at the edge, not pushed out of view.
    a.text_bottom->setPlainText(QString(100, QLatin1Char('x')));
    // 100 characters at about 67 to a line fill one line and part of a second. With wrapping at
    // word boundaries only, this single word would stay on one line.
    QCOMPARE(a.text_bottom->document()->firstBlock().layout()->lineCount(), 2);
}

void MainWindowTest::horizontal_scrollbar_moves_main_pane_only() {
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    a.root_width_950();
    QCOMPARE(a.scrollbarlX->width(), a.Fram_text->width());  // under both panes

    // Text wraps at the pane's edge, so only something unbreakable like a picture can make it
    // scroll sideways. It is also more than twice as wide as the view, since a full page step
    // would otherwise stop at the maximum and the check on it below would fail.
    QImage wide(1200, 40, QImage::Format_RGB888);
    wide.fill(Qt::red);
    // The resource is registered before the picture is inserted, so the layout finds its real
    // width under that name.
    a.text_bottom->document()->addResource(QTextDocument::ImageResource, QUrl("test:wide"), wide);
    QTextImageFormat format;
    format.setName(QStringLiteral("test:wide"));
    QTextCursor(a.text_bottom->document()).insertImage(format);
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
    QCoreApplication::processEvents();

    QTRY_VERIFY(a.scrollbarlX->maximum() > 0);
    QScrollBar* inner = a.text_bottom->horizontalScrollBar();
    QCOMPARE(a.scrollbarlX->maximum(), inner->maximum());
    // The handle and a click in the trough go by the pane's view, not by Qt's defaults.
    QCOMPARE(inner->pageStep(), a.text_bottom->viewport()->width());
    // The outer bar may take over the page step a little later than the range, so this one is
    // waited for.
    QTRY_COMPARE(a.scrollbarlX->pageStep(), inner->pageStep());
    QCOMPARE(a.scrollbarlX->singleStep(), inner->singleStep());
    a.scrollbarlX->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(inner->value(), a.text_bottom->viewport()->width());
    // Back to a known position first, so that 200 is a real change that has to be passed on to the
    // pane.
    a.scrollbarlX->setValue(0);
    a.scrollbarlX->setValue(200);
    QCOMPARE(a.text_bottom->horizontalScrollBar()->value(), 200);
    QCOMPARE(a.text_bottom2->horizontalScrollBar()->value(), 0);
    // The other direction: scrolling inside the pane has to move the outer bar too.
    a.text_bottom->horizontalScrollBar()->setValue(50);
    QCOMPARE(a.scrollbarlX->value(), 50);
}

void MainWindowTest::word_count_refreshes() {
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    // The first modification counts at once, without waiting for the timer.
    QTextCursor(a.text_bottom->document()).insertText(QStringLiteral("  ab \n"));
    // White space at both ends is not counted, so "  ab \n" gives 2.
    QCOMPARE(a.label_end->text(), QStringLiteral("字数：2"));
    // Later ones are picked up by the 100 ms refresh.
    QTextCursor cursor(a.text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\u3000你好\U0001F600"));
    // Once text follows, the space and line break after "ab" are inside and count. Together that
    // makes a, b, space, line break, U+3000, two Chinese characters and the emoji: 8. The emoji
    // counts as one code point; in UTF-16 units the total would be 9.
    QTRY_COMPARE_WITH_TIMEOUT(a.label_end->text(), QStringLiteral("字数：8"), 1000);
    a.clear_text();
    QTRY_COMPARE_WITH_TIMEOUT(a.label_end->text(), QStringLiteral("字数：0"), 1000);
}

// Three ways of emptying the main pane, all of which must leave the same single undo step.
void MainWindowTest::emptying_is_one_step_back_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("清空") << QStringLiteral("clear");
    QTest::newRow("screenshot overlay") << QStringLiteral("screenshot");
    QTest::newRow("text import") << QStringLiteral("import");
}

// Follows one text through emptying, undo, redo and a new edit. The order matters: each key press
// is checked against the state the previous one left.
void MainWindowTest::emptying_is_one_step_back() {
    QFETCH(QString, how);
    TestApp t(test_settings());
    App& a = *t.app;
    a.start();
    Pane* pane = a.text_bottom;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.txt"));
    write_file(file, "imported\n");
    // Used by the screenshot row, whose overlay needs a screen picture to take.
    t.screen.picture = QImage(40, 30, QImage::Format_RGB32);
    t.screen.picture.fill(Qt::red);

    // Typed text beside a picture: both must come back.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QUrl name(QStringLiteral("test-picture:1"));
    pane->document()->addResource(QTextDocument::ImageResource, name, picture);
    QTextCursor cursor(pane->document());
    cursor.insertText(QStringLiteral("typed by hand "));
    QTextImageFormat format;
    format.setName(name.toString());
    cursor.insertImage(format);
    // The picture appears in the plain text as one placeholder character, so comparing with typed
    // later also shows that its place came back.
    const QString typed = pane->toPlainText();

    if (how == QLatin1String("clear")) {
        a.clear_text();
    } else if (how == QLatin1String("screenshot")) {
        a.screenGrab2();
        a.closeDialog();
    } else {
        t.files.answers << file;
        a.openfile();
    }
    // What is left differs with the way of emptying, so it is recorded here for the redo check;
    // all that is required is that the typed text has gone.
    const QString after = pane->toPlainText();
    QVERIFY(after != typed);

    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), typed);
    // The placeholder alone would not prove that the picture can still be drawn, so its pixels are
    // looked up under the same name and compared.
    QCOMPARE(pane->document()->resource(QTextDocument::ImageResource, name).value<QImage>(),
             picture);
    // "typed by hand" has 13 characters including its two inner spaces; the space before the
    // picture is at the end and is left out.
    QCOMPARE(a.label_end->text(), QStringLiteral("字数：13"));  // a picture counts nothing
    // Undo once is all: a second Ctrl+Z keeps the text.
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), typed);
    // Redo gives back what followed the emptying, and undo the typed text again.
    QTest::keyClick(pane, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), after);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), typed);
    // An edit after the undo ends the redo, as in any editor.
    QTest::keyClicks(pane, QStringLiteral("x"));
    const QString edited = pane->toPlainText();
    QTest::keyClick(pane, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), edited);

    // Emptying an empty pane again keeps the step that holds the text.
    a.clear_text();
    a.clear_text();
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), edited);
}

void MainWindowTest::attribution_in_a_font_wider_than_expected_data() {
    // Fonts in place of the label's missing 楷体 (Chinese from the system's fallback): the
    // label is sized by the width of "0", which narrow Latin letters make too small.
    QTest::addColumn<QStringList>("families");  // the first one installed; none: the system's
    QTest::addColumn<int>("wider");             // than the label: 1, 0, or -1 as it happens

    QTest::newRow("narrow Latin letters")
        << QStringList{"Liberation Sans Narrow", "Nimbus Sans Narrow", "Arial Narrow"} << 1;
    QTest::newRow("wide Latin letters") << QStringList{"DejaVu Sans", "Verdana"} << 0;
    QTest::newRow("the system's own choice") << QStringList() << -1;
}

// Compares the full attribution's width with the room in the label, then checks the text actually
// shown: whole if it fits, otherwise shortened with an ellipsis and given in full as the tooltip.
void MainWindowTest::attribution_in_a_font_wider_than_expected() {
    QFETCH(QStringList, families);
    QFETCH(int, wider);
    const QString kaiti = QStringLiteral("楷体");
    QString family;
    for (const QString& f : families) {
        if (QFontDatabase::hasFamily(f)) {
            family = f;
            break;
        }
    }
    if (!families.isEmpty() && family.isEmpty()) {
        QSKIP(qPrintable(families.join(QStringLiteral(", ")) + QStringLiteral(": none installed")));
    }
    // Qt uses a substitute only for a family that is not installed, so with the real font present
    // the row would measure the wrong one.
    if (!family.isEmpty() && QFontDatabase::hasFamily(kaiti)) {
        QSKIP("楷体 is installed: no font can stand in for it");
    }
    const QStringList before = QFont::substitutes(kaiti);
    if (!family.isEmpty()) {
        // Must come before the TestApp, whose labels resolve their font when they are made.
        QFont::insertSubstitution(kaiti, family);
    }
    // Substitutions belong to the whole process, so the old list is put back however the test
    // ends. The guard is declared before the TestApp and therefore runs after the app is gone.
    const auto restore = qScopeGuard([&] {
        QFont::removeSubstitutions(kaiti);
        QFont::insertSubstitutions(kaiti, before);
    });

    TestApp t(test_settings());
    t.app->start();
    const QLabel* label = t.app->label_end2;
    if (!family.isEmpty()) {
        QCOMPARE(QFontInfo(label->font()).family(), family);
    }
    const QString attribution = QStringLiteral("KestruneOCR · 屏幕取字，一拖即得");
    const QFontMetrics fm(label->font());
    const int room = label->contentsRect().width();
    const bool cut = fm.horizontalAdvance(attribution) > room;
    qInfo("%s: the attribution is %d px wide, the label has %d px for it",
          qPrintable(QFontInfo(label->font()).family()), fm.horizontalAdvance(attribution), room);
    // With the system's own font either outcome is allowed, so only the checks that follow apply
    // to it.
    if (wider >= 0) {
        QCOMPARE(cut, wider == 1);
    }

    // What is shown fits, so nothing of it is clipped: the start is always there.
    QVERIFY2(fm.horizontalAdvance(label->text()) <= room, qPrintable(label->text()));
    QVERIFY2(label->text().startsWith(QStringLiteral("KestruneOCR")), qPrintable(label->text()));
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    if (cut) {
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QCOMPARE(label->toolTip(), attribution);
    } else {
        QCOMPARE(label->text(), attribution);
        QCOMPARE(label->toolTip(), QString());
    }
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"

/*
 * Drives the application's toolbar and capture keys through a running TestApp and checks what each
 * trigger visibly does. The screen, web, file dialogs and message boxes are fakes that record what
 * was asked of them, while the widgets, the events and the clipboard are Qt's own. Data functions
 * describe the cases as rows, and each row gets a fresh application, so windows and records do not
 * leak from one to the next. Tips are tested by sending Enter and Leave straight to a button and
 * then looking at the top-level widgets.
 */
#include "app/app.h"
#include "app/pane.h"
#include "app/system_ports.h"
#include "app/tooltip.h"
#include "capture/selection_overlay.h"
#include "core/embedded_images.h"
#include "core/text_util.h"
#include "services/ocr_client.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Goes by object name and visibility, so a tip that is hidden but not yet deleted does not count
// as open.
QList<QWidget*> open_tips() {
    QList<QWidget*> tips;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("tw") && w->isVisible()) {
            tips.push_back(w);
        }
    }
    return tips;
}

// Fails the test if ever a tip window shows while another one is open.
class TipWatch : public QObject {
  public:
    // The highest number of tips seen together. One is the wanted result; zero means that the
    // filter saw no tip being shown at all.
    int worst = 0;
    // Installed on the application, so it sees the events of every widget. The watched tip may or
    // may not be listed as visible when its Show arrives, so it is subtracted and then counted as
    // one: with one other tip open, both 2 - 1 + 1 and 1 - 0 + 1 give 2.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("tw")) {
            worst = qMax(worst, int(open_tips().size() - open_tips().count(watched)) + 1);
        }
        // The filter just looks on; returning true would keep the event from its receiver.
        return false;
    }
};

// sendEvent delivers before it returns, so the caller can check the tip on its next line. The
// point (16, 16) lies inside a 34 by 34 button, but the real cursor is not moved.
void enter(QWidget* w) {
    QEnterEvent event(QPointF(16, 16), w->mapToGlobal(QPointF(16, 16)),
                      w->mapToGlobal(QPointF(16, 16)));
    QApplication::sendEvent(w, &event);
}

// Like enter(), this leaves the cursor where it is. Where the position of the pointer matters to
// the outcome, the test calls QCursor::setPos first.
void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// What a trigger must visibly do.
enum Effect {
    ImportDialog,       // the open dialog, after the pane was emptied in the narrow layout
    RecogniseOverlay,   // the overlay, the pane kept; a release reads the region as text
    ScreenshotOverlay,  // the overlay, the pane emptied; a release takes a picture
    ClipboardRead,      // the clipboard's picture read as a selection is, without an overlay
    Tidied,
    Translated,
    Cleared,
    MainCopied,
    Pasted,
    MainExported,
    ConfigWindow,
    SponsorWindow,
    HelpBox,
    UpdatePrompt,
    Collapsed,
    TranslationCopied,
    TranslationExported,
};

// The window that has the focus when a key is pressed.
enum KeyWindow { InMainWindow, InConfigDialog, InSponsorWindow };

const QString kConfigTitle = QStringLiteral("百度文字识别及机器翻译API接口配置");
const QString kSponsorTitle = QStringLiteral("赞赏作者");

// Recognised text of five printed lines; the tidy joins the two pairs of long lines.
const QString kOcrText = QStringLiteral(
    "abcdefghijklmnopqrst\nABCDEFGHIJKLMNOPQRST\nuvwxyzUV\nklmnopqrstKLMNOPQRST\n"
    "WXYZwxyzabcdABCDefgh\n");
// The printed lines have 20, 20, 8, 20 and 20 characters. The expected text has one line of 20 +
// 20 + 8 = 48 and one of 20 + 20 = 40, so the break after the short third line survives, as does
// the last one.
const QString kTidied = QStringLiteral(
    "abcdefghijklmnopqrstABCDEFGHIJKLMNOPQRSTuvwxyzUV\nklmnopqrstKLMNOPQRSTWXYZwxyzabcdABCDefgh"
    "\n");

// Callers compare the size of the list with 1, which shows both that the window opened and that it
// did not open twice.
QList<QWidget*> windows_titled(const QString& title) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title) {
            out.push_back(w);
        }
    }
    return out;
}

// Flattens each filter to one string, such as "Text files|*.txt", so that a whole list can be
// compared, and printed on failure, in one QCOMPARE.
QStringList filter_texts(const QList<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        out << f.label + QLatin1Char('|') + f.patterns;
    }
    return out;
}

// A picture in a QTextDocument is a fragment with an image format, which the plain text does not
// identify, so the blocks and their fragments are walked.
bool holds_picture(const QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                return true;
            }
        }
    }
    return false;
}

// A successful reply with status 200, for the fake web to hand back in place of a service's
// answer.
HttpResponse arrived(const QByteArray& body) {
    HttpResponse r;
    r.arrived = true;
    r.status = 200;
    r.body = body;
    return r;
}

// The marker makes a missing file show up as such in the failed comparison, instead of passing for
// an empty one.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The largest difference of any channel between two images of one size.
int largest_difference(const QImage& a, const QImage& b) {
    // Goes over the size of the first image, so the second must be at least as large. Alpha is
    // left out of the comparison.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

}  // namespace

// QtTest calls init() and cleanup() around every test function and every data row. Each slot
// ending in _data fills the table for the slot of the same name without that ending.
class ToolbarTest : public QObject {
    Q_OBJECT
  private slots:
    // The picture is in place before start(), so a capture has known pixels to deliver. Moving the
    // window off the corner of the screen leaves room up and to the left of the buttons, where one
    // test parks the pointer.
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->screen.picture = pattern_image(m_t->screen.screen_size);
        m_t->app->start();
        m_t->app->root->move(100, 100);
    }
    // Runs after a failed check too, so the windows of a broken row are gone before the next row
    // counts top-level widgets.
    void cleanup() { m_t.reset(); }

    void buttons_in_table_order();
    void triggers_data();
    void triggers();
    void capture_keys_over_a_waiting_box_data();
    void capture_keys_over_a_waiting_box();
    void paste_changes_the_pane_once_data();
    void paste_changes_the_pane_once();
    void tip_opens_at_fixed_offset_and_closes();
    void never_two_tips_open();
    void capture_closes_an_open_tip();
    void no_tip_over_a_box_data();
    void no_tip_over_a_box();

  private:
    // Replaced for each row, so a reference taken from it, such as the App& in the tests, is good
    // for one run.
    std::unique_ptr<TestApp> m_t;
};

// Fixes the order of the buttons and of the tips, which other tests rely on when they index by
// number: tooltips[2] belongs to bitmap2, tooltips[4] to bitmap4 and tooltips[14] to bitmap20.
void ToolbarTest::buttons_in_table_order() {
    const QList<std::pair<QString, QString>> table{
        {"bitmap0", "导入"},
        {"bitmap1", "文字识别:Ctrl+Alt+O"},
        {"bitmap2", "截图:Ctrl+Alt+P"},
        {"bitmap3", "整理"},
        {"bitmap4", "翻译"},
        {"bitmap5", "清空"},
        {"bitmap6", "复制"},
        {"bitmap12", "粘贴"},
        {"bitmap7", "导出"},
        {"bitmap8", "配置"},
        {"bitmap9", "赞助"},
        {"bitmap10", "帮助"},
        {"bitmap11", "更新"},
        {"bitmap22", "向左收起"},
        {"bitmap20", "复制翻译"},
        {"bitmap21", "导出翻译"},
    };
    App& a = *m_t->app;
    // A failed QCOMPARE returns from the test, so the loop below cannot index past the end of
    // either list.
    QCOMPARE(a.buttons.size(), std::size_t(table.size()));
    QCOMPARE(a.tooltips.size(), std::size_t(table.size()));
    for (qsizetype i = 0; i < table.size(); ++i) {
        QToolButton* b = a.buttons[i];
        QCOMPARE(b->objectName(), table[i].first);
        QCOMPARE(a.tooltips[i]->widget, b);
        QCOMPARE(a.tooltips[i]->text, table[i].second);
        QCOMPARE(b->text(), QString());
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(b->iconSize(), QSize(32, 32));
        // value(0) yields an invalid size when the icon holds no picture, so an empty icon fails
        // the comparison instead of reading outside the list.
        QCOMPARE(b->icon().availableSizes().value(0), QSize(32, 32));
        QCOMPARE(b->size(), QSize(34, 34));  // the picture and a one-pixel border
        // Rows 0 to 12, up to bitmap11, show in the narrow layout; the last three wait for the
        // wide one. isVisibleTo asks about the button's own state, whether or not the main window
        // is on screen.
        QCOMPARE(b->isVisibleTo(a.root), i < 13);
    }
    // Shared pictures come from the same entry but are objects of their own.
    QCOMPARE(a.button("bitmap6")->icon().pixmap(32).toImage(),
             a.button("bitmap20")->icon().pixmap(32).toImage());
    QCOMPARE(a.button("bitmap7")->icon().pixmap(32).toImage(),
             a.button("bitmap21")->icon().pixmap(32).toImage());
    // Guards the two comparisons above, which would also hold if every button carried the same
    // picture.
    QVERIFY(a.button("bitmap6")->icon().pixmap(32).toImage() !=
            a.button("bitmap7")->icon().pixmap(32).toImage());
}

// Makes 25 rows: one for each of the 16 buttons, and three keys in each of three windows. The
// enums travel as int because the columns are declared as int, and an empty button name marks a
// key row.
void ToolbarTest::triggers_data() {
    QTest::addColumn<QString>("button");   // clicked; empty for a key
    QTest::addColumn<QString>("picture");  // the button's entry of the image table
    QTest::addColumn<int>("key");          // pressed with Ctrl+Alt
    QTest::addColumn<int>("window");       // has the focus when the key is pressed
    QTest::addColumn<int>("effect");

    const QList<std::tuple<const char*, const char*, Effect>> buttons{
        {"bitmap0", "png_import", ImportDialog},
        {"bitmap1", "png_ocr", RecogniseOverlay},
        {"bitmap2", "png_screenshot", ScreenshotOverlay},
        {"bitmap3", "png_finishing", Tidied},
        {"bitmap4", "png_translation", Translated},
        {"bitmap5", "png_clear", Cleared},
        {"bitmap6", "png_copy", MainCopied},
        {"bitmap12", "png_paste", Pasted},
        {"bitmap7", "png_export", MainExported},
        {"bitmap8", "png_setting", ConfigWindow},
        {"bitmap9", "png_praise", SponsorWindow},
        {"bitmap10", "png_help", HelpBox},
        {"bitmap11", "png_updata", UpdatePrompt},
        {"bitmap22", "png_left", Collapsed},
        {"bitmap20", "png_copy", TranslationCopied},
        {"bitmap21", "png_export", TranslationExported},
    };
    for (const auto& [button, picture, effect] : buttons) {
        QTest::newRow(button) << QString::fromLatin1(button) << QString::fromLatin1(picture) << 0
                              << int(InMainWindow) << int(effect);
    }
    // The keys act in every window of the program, not only in the main window.
    const QList<std::pair<const char*, KeyWindow>> windows{
        {"main window", InMainWindow},
        {"configuration dialog", InConfigDialog},
        {"sponsor window", InSponsorWindow},
    };
    // The window goes into the row's name, so a failure reads, for example, "Ctrl+Alt+O in the
    // sponsor window".
    for (const auto& [name, window] : windows) {
        QTest::addRow("Ctrl+Alt+O in the %s", name)
            << QString() << QString() << int(Qt::Key_O) << int(window) << int(RecogniseOverlay);
        QTest::addRow("Ctrl+Alt+P in the %s", name)
            << QString() << QString() << int(Qt::Key_P) << int(window) << int(ScreenshotOverlay);
        QTest::addRow("Ctrl+Alt+V in the %s", name)
            << QString() << QString() << int(Qt::Key_V) << int(window) << int(ClipboardRead);
    }
}

// Works in three steps: a switch sets the scene for the effect, the button or key is fired, and a
// second switch checks the outcome. A new effect needs a case in the second switch, and one in the
// first if it depends on some starting state.
void ToolbarTest::triggers() {
    QFETCH(QString, button);
    QFETCH(QString, picture);
    QFETCH(int, key);
    QFETCH(int, window);
    QFETCH(int, effect);
    App& a = *m_t->app;
    const QDir dir(m_t->working_dir);
    const QString exported = dir.filePath(QStringLiteral("exported.txt"));
    const QString before = QStringLiteral("before");
    // The same area that the drag further down selects: from (100, 200) to (300, 300) is 200 wide
    // and 100 high. The captured picture can therefore be compared with it pixel by pixel.
    const QImage band = m_t->screen.picture.copy(100, 200, 200, 100);
    // The clipboard outlives the TestApp, so it is given a known text for every row; otherwise
    // what an earlier row copied could satisfy a later check.
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Arrange what the effect needs to show.
    clipboard->setText(before);
    switch (effect) {
        case ImportDialog:
        case Cleared:
        case Collapsed:
            // These effects end in the narrow layout, so the row starts in the wide one; otherwise
            // the size check would pass without any change. The text in the pane likewise gives
            // Import and Clear something to empty.
            a.root_width_950();
            a.text_bottom->setPlainText(before);
            break;
        case RecogniseOverlay:
        case ScreenshotOverlay:
            a.text_bottom->setPlainText(before);
            break;
        case Tidied:
            a.text_bottom->setPlainText(kOcrText);
            break;
        case Translated:
            a.text_bottom->setPlainText(QStringLiteral("你好\n世界"));
            // Translation takes two kinds of request: the token path gets an access token, and any
            // other path gets the translated lines.
            m_t->web.answer = [](const HttpRequest& request) {
                return request.url.path() == QLatin1String("/oauth/2.0/token")
                           ? arrived(R"({"access_token": "tok"})")
                           : arrived(
                                 R"({"result": {"trans_result": [{"dst": "Hello"}, {"dst": "World"}]}})");
            };
            break;
        case MainCopied:
            // The space at each end and the line break are there to be trimmed: the check expects
            // "main text" on the clipboard.
            a.text_bottom->setPlainText(QStringLiteral(" main text \n"));
            break;
        case Pasted:
            a.text_bottom->setPlainText(QStringLiteral("ab"));
            // setPlainText leaves the cursor at the start, where the paste would give "pastedab"
            // instead of "abpasted".
            a.text_bottom->moveCursor(QTextCursor::End);
            clipboard->setText(QStringLiteral("pasted"));
            break;
        case MainExported:
            a.text_bottom->setPlainText(QStringLiteral(" main text \n"));
            // The path that the fake save dialog returns; the check reads the exported file back
            // from there.
            m_t->files.answers << exported;
            break;
        case ClipboardRead:
            a.text_bottom->setPlainText(before);
            clipboard->setImage(band);
            break;
        case UpdatePrompt:
            // The question is refused, so the request for the manifest is the single one that the
            // check expects.
            m_t->messages.answer_ok = false;
            m_t->web.answer = [](const HttpRequest&) { return arrived(R"({"newversion": 2})"); };
            break;
        case TranslationCopied:
        case TranslationExported:
            // The buttons for the translation are hidden in the narrow layout, and the visibility
            // check before the click would fail.
            a.root_width_950();
            a.text_bottom2->setPlainText(QStringLiteral(" translated \n"));
            m_t->files.answers << exported;
            break;
        default:
            break;
    }
    // Drops whatever was requested while the application started or the scene was set, so that the
    // checks count just the trigger's own requests.
    m_t->web.requests.clear();

    if (!button.isEmpty()) {
        QToolButton* b = a.button(button);
        QVERIFY(b);
        QVERIFY(b->isVisible());
        // The picture as drawn: the table's entry over the button's own background, inside
        // the one-pixel border.
        const QImage shot = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shot.size(), QSize(34, 34));
        QImage expected(32, 32, QImage::Format_ARGB32);
        // The corner pixel lies in the border, outside the picture, so it gives the background
        // colour on which the entry is to be blended.
        expected.fill(shot.pixel(0, 0));
        QImage entry;
        QVERIFY(entry.loadFromData(velk_ico32_bytes(picture.toStdString()), "PNG"));
        QCOMPARE(entry.size(), QSize(32, 32));
        {
            // The inner scope ends the painter before the image is compared.
            QPainter painter(&expected);
            painter.drawImage(0, 0, entry);
        }
        const QImage drawn = shot.copy(1, 1, 32, 32);
        // A difference of up to 2 in a channel is let through, since blending half-transparent
        // pixels involves rounding.
        QVERIFY2(largest_difference(drawn, expected) <= 2,
                 qPrintable(QStringLiteral("%1 does not show %2 (off by up to %3)")
                                .arg(button, picture)
                                .arg(largest_difference(drawn, expected))));
        QTest::mouseClick(b, Qt::LeftButton);
    } else {
        QWidget* target = a.root;
        if (window == InConfigDialog) {
            a.config();
            QCOMPARE(windows_titled(kConfigTitle).size(), 1);
            // front() relies on the comparison above, which has already returned unless there is
            // exactly one such window.
            target = windows_titled(kConfigTitle).front();
        } else if (window == InSponsorWindow) {
            a.think();
            QCOMPARE(windows_titled(kSponsorTitle).size(), 1);
            target = windows_titled(kSponsorTitle).front();
        } else {
            a.text_bottom->setFocus();
        }
        target->activateWindow();
        // Activation is asynchronous, and until it is done the focus may be missing or still in
        // another window.
        QVERIFY(QTest::qWaitForWindowActive(target));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        // Proves that the key goes to the window named by the row; without this a dialog row could
        // pass by way of the main window.
        QCOMPARE(focus->window(), target);
        QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
    }

    switch (effect) {
        case ImportDialog:
            QCOMPARE(m_t->files.asked.size(), std::size_t(1));
            QCOMPARE(m_t->files.asked[0].kind, QStringLiteral("open"));
            QCOMPARE(filter_texts(m_t->files.asked[0].filters),
                     QStringList({"Image files|*.jpg;*.png;*.gif", "Text files|*.txt"}));
            QCOMPARE(a.text_bottom->toPlainText(), QString());
            // Shows that the pane was emptied in the narrow layout, since the row began in the
            // wide one.
            QCOMPARE(a.root->size(), QSize(500, 405));
            break;
        case RecogniseOverlay:
        case ScreenshotOverlay: {
            const bool recognise = effect == RecogniseOverlay;
            QVERIFY(a.f1);
            QCOMPARE(m_t->screen.grabs, 1);
            QVERIFY(a.root->isMinimized());
            // Only the screenshot empties the pane on entry.
            QCOMPARE(a.text_bottom->toPlainText(), recognise ? before : QString());
            // The overlay acts on the release that ends this drag, so everything below can be
            // checked at once.
            drag(a.f1, QPoint(100, 200), QPoint(300, 300));
            QVERIFY(!a.f1);
            QVERIFY(!a.root->isMinimized());
            if (recognise) {
                // A region without a code goes to the service, here out of reach, and the pane,
                // the service's error text, goes to the clipboard as text; no picture is taken.
                QCOMPARE(a.text_bottom->toPlainText(), kServiceError);
                QCOMPARE(clipboard->text(), kServiceError);
                QVERIFY(m_t->clipboard.pictures.empty());
                QVERIFY(a.global_img.isNull());
                QVERIFY(!m_t->web.requests.empty());
            } else {
                // This shows just that the pane holds some picture. The exact pixels are compared
                // on the stored image and on the one handed to the clipboard.
                QVERIFY(holds_picture(*a.text_bottom->document()));
                QCOMPARE(a.global_img, band);
                QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(1));
                QCOMPARE(m_t->clipboard.pictures.front(), band);
                QVERIFY(m_t->web.requests.empty());
            }
            break;
        }
        case ClipboardRead:
            // No overlay and no grab; the picture holds no code, so it goes to the service,
            // out of reach here, and the pane goes to the clipboard in its place.
            QVERIFY(!a.f1);
            QCOMPARE(m_t->screen.grabs, 0);
            QVERIFY(!m_t->web.requests.empty());
            QCOMPARE(a.text_bottom->toPlainText(), kServiceError);
            QCOMPARE(clipboard->text(), kServiceError);
            break;
        case Tidied:
            QCOMPARE(a.text_bottom->toPlainText(), kTidied);
            break;
        case Translated:
            // The row began in the narrow layout, so this width also shows that translating opens
            // the wide one. Each translated line ends with its own break, including the last.
            QCOMPARE(a.root->size(), QSize(940, 405));
            QVERIFY(a.text_bottom2->isVisible());
            QCOMPARE(a.text_bottom2->toPlainText(), QStringLiteral("Hello\nWorld\n"));
            break;
        case Cleared:
            QCOMPARE(a.text_bottom->toPlainText(), QString());
            QCOMPARE(a.root->size(), QSize(500, 405));
            break;
        case MainCopied:
            QCOMPARE(clipboard->text(), QStringLiteral("main text"));
            break;
        case Pasted:
            QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("abpasted"));
            break;
        case MainExported:
        case TranslationExported:
            QCOMPARE(m_t->files.asked.size(), std::size_t(1));
            QCOMPARE(m_t->files.asked[0].kind, QStringLiteral("save"));
            QCOMPARE(filter_texts(m_t->files.asked[0].filters), QStringList({"Text Files|*.txt"}));
            // Both exports trim the text as copying does: " translated \n" is written as
            // "translated".
            QCOMPARE(read_file(exported),
                     QByteArray(effect == MainExported ? "main text" : "translated"));
            break;
        case ConfigWindow:
            QCOMPARE(windows_titled(kConfigTitle).size(), 1);
            break;
        case SponsorWindow:
            QCOMPARE(windows_titled(kSponsorTitle).size(), 1);
            break;
        case HelpBox:
            QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
            QCOMPARE(m_t->messages.boxes[0].kind, QStringLiteral("information"));
            QCOMPARE(m_t->messages.boxes[0].title, QStringLiteral("帮助"));
            QCOMPARE(m_t->messages.boxes[0].text, help_text());
            break;
        case UpdatePrompt:
            QCOMPARE(m_t->web.requests.size(), std::size_t(1));
            QCOMPARE(m_t->web.requests[0].url, QUrl(a.settings().manifest_url));
            QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
            QCOMPARE(m_t->messages.boxes[0].kind, QStringLiteral("question"));
            QCOMPARE(m_t->messages.boxes[0].title, QStringLiteral("更新提示"));
            break;
        case Collapsed:
            QCOMPARE(a.root->size(), QSize(500, 405));
            QVERIFY(!a.text_bottom2->isVisible());
            for (const char* name : {"bitmap20", "bitmap21", "bitmap22"}) {
                QVERIFY(!a.button(QString::fromLatin1(name))->isVisibleTo(a.root));
            }
            break;
        case TranslationCopied:
            QCOMPARE(clipboard->text(), QStringLiteral("translated"));
            break;
        default:
            // An effect without a check fails here; otherwise its row would pass having tested
            // nothing.
            QFAIL("no check for this effect");
    }
    // Nothing else happened: no trigger but the overlays grabs the screen, no box is shown
    // but the ones the effect names.
    if (effect != RecogniseOverlay && effect != ScreenshotOverlay) {
        QCOMPARE(m_t->screen.grabs, 0);
    }
    if (effect != HelpBox && effect != UpdatePrompt) {
        QVERIFY(m_t->messages.boxes.empty());
    }
}

// Goes through the ways a tip closes: Leave on the button, a press, Leave on the tip itself, and a
// move of the main window. Each part opens the tip anew and depends on the part before having
// closed it.
void ToolbarTest::tip_opens_at_fixed_offset_and_closes() {
    App& a = *m_t->app;
    QToolButton* b = a.button("bitmap4");
    ToolTip* tip = a.tooltips[4];
    QVERIFY(!tip->tw);
    enter(b);
    QVERIFY(tip->tw);
    QVERIFY(tip->tw->isVisible());
    // The offset is measured from the button's top left corner. On a 34 by 34 button the tip
    // starts 9 pixels from the right edge and 14 from the bottom, so it covers that corner of the
    // button.
    QCOMPARE(tip->tw->pos(), b->mapToGlobal(QPoint(0, 0)) + QPoint(25, 20));
    QVERIFY(tip->tw->isWindow());
    // The tip is a window of its own and yet a child of its button, which owns it. The test for
    // two open tips uses this parent to tell whose tip is showing.
    QCOMPARE(tip->tw->parentWidget(), b);
    const auto* label = tip->tw->findChild<QLabel*>();
    QCOMPARE(label->text(), QStringLiteral("翻译"));
    QCOMPARE(label->font().family(), QStringLiteral("宋体"));
    QCOMPARE(tip->tw->size(), label->size());
    leave(b);
    QVERIFY(!tip->tw);
    QVERIFY(open_tips().isEmpty());
    // A press closes it, and it stays closed until the pointer comes to the button again.
    enter(b);
    QVERIFY(tip->tw);
    // The point (20, 3) is left of and above the tip's corner at (25, 20), so it is a part of the
    // button that the tip does not cover.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 3));
    QVERIFY(!tip->tw);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(20, 3));
    QVERIFY(!tip->tw);
    leave(b);
    enter(b);
    QVERIFY(tip->tw);
    // The pointer leaves the tip itself, away from the button: the tip closes while its own
    // Leave is being delivered to it.
    QCursor::setPos(b->mapToGlobal(QPoint(-300, -300)));
    // The QPointer turns null when the window is destroyed, which tells a deleted tip from one
    // that is merely hidden.
    const QPointer<QWidget> window = tip->tw;
    leave(window);
    QVERIFY(!tip->tw);
    QVERIFY(open_tips().isEmpty());
    // Carries out postponed deletions now, as no event loop runs here to do so before the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    // The main window is moved, the button with it, from under the pointer: the tip goes.
    QCursor::setPos(b->mapToGlobal(QPoint(16, 16)));
    enter(b);
    QVERIFY(tip->tw);
    QCursor::setPos(b->mapToGlobal(QPoint(-300, -300)));
    // The event reports a move of 200 pixels to the right, but the window stays where it is.
    // Putting the pointer elsewhere first stands for the button having gone from under it.
    QMoveEvent moved(a.root->pos() + QPoint(200, 0), a.root->pos());
    QApplication::sendEvent(a.root, &moved);
    QVERIFY(!tip->tw);
    QVERIFY(open_tips().isEmpty());
}

void ToolbarTest::never_two_tips_open() {
    App& a = *m_t->app;
    TipWatch watch;
    qApp->installEventFilter(&watch);
    // From each button straight to its neighbour, in the usual order of events and with
    // the Enter of the next button arriving before the Leave of the last.
    for (std::size_t i = 0; i < 13; ++i) {
        // Even steps send Leave and then Enter; odd steps send Enter first. So button 1 is entered
        // before button 0 is left, while button 1 is left before button 2 is entered.
        if (i > 0 && i % 2 == 0) {
            leave(a.buttons[i - 1]);
        }
        enter(a.buttons[i]);
        QCOMPARE(open_tips().size(), 1);
        QCOMPARE(open_tips().front()->parentWidget(), a.buttons[i]);
        if (i % 2 == 1) {
            leave(a.buttons[i - 1]);
            // The late Leave of the previous button must not close the tip that has just opened.
            QCOMPARE(open_tips().size(), 1);
        }
    }
    qApp->removeEventFilter(&watch);
    // Comparing with exactly 1 also fails if the filter saw no tip, so the check cannot pass idly.
    QCOMPARE(watch.worst, 1);
    // The hidden wide-layout buttons show no tips; after widening they do.
    QVERIFY(!a.tooltips[14]->tw);
    a.root_width_950();
    enter(a.button("bitmap20"));
    QVERIFY(a.tooltips[14]->tw);
    // The last button of the loop was not sent a Leave, so a count of one also shows that its tip
    // did not stay open.
    QCOMPARE(open_tips().size(), 1);
}

void ToolbarTest::capture_closes_an_open_tip() {
    App& a = *m_t->app;
    enter(a.button("bitmap2"));
    QVERIFY(a.tooltips[2]->tw);
    // No Leave and no press is sent before this call, so the capture itself has to close the tip.
    a.screenGrab2();
    QVERIFY(a.f1);
    QVERIFY(open_tips().isEmpty());
}

void ToolbarTest::paste_changes_the_pane_once_data() {
    QTest::addColumn<QString>("text");     // on the clipboard
    QTest::addColumn<bool>("key");         // pasted with Ctrl+V in the pane, not the button
    QTest::addColumn<QString>("content");  // the pane's text afterwards, breaks as inserted

    const QString lines = QStringLiteral("第一行 one\n第二行 two\n\n第四行 four\n");
    QTest::newRow("lines, by the button") << lines << false << "ab" + lines;
    QTest::newRow("lines, by Ctrl+V") << lines << true << "ab" + lines;
    // Each kind of break must come through as it was, neither merged nor turned into another kind.
    QTest::newRow("CR LF, lone CR and LF")
        << QStringLiteral("一\r\n二\r三\n四") << false << QStringLiteral("ab一\r\n二\r三\n四");
    // With this many lines, a paste that inserted line by line would show up as thousands of
    // change signals instead of one.
    QString many;
    for (int i = 0; i < 2000; ++i) {
        many += QStringLiteral("第%1行 line %1\n").arg(i);
    }
    QTest::newRow("2000 lines") << many << false << "ab" + many;
}

// Checks both the text and the cost of a paste: however many lines it has, the document and the
// editor each report one change.
void ToolbarTest::paste_changes_the_pane_once() {
    QFETCH(QString, text);
    QFETCH(bool, key);
    QFETCH(QString, content);
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("ab"));
    a.text_bottom->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(text);
    // Each change of the document has the pane's layout and everything that listens to it
    // (the character count among them) go over the text again.
    QSignalSpy changes(a.text_bottom->document(), &QTextDocument::contentsChanged);
    // Both spies are made after the pane was filled, so the changes from setPlainText and the
    // cursor move are not counted.
    QSignalSpy text_changes(a.text_bottom, &QTextEdit::textChanged);

    if (key) {
        QTest::keyClick(a.text_bottom, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::mouseClick(a.button("bitmap12"), Qt::LeftButton);
    }

    // pane_content ends with one break more than was inserted, so a text that itself ends in a
    // break is expected to end in two.
    QCOMPARE(pane_content(*a.text_bottom->document(), PaneBreaks::AsInserted),
             content + QLatin1Char('\n'));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(text_changes.size(), 1);
}

void ToolbarTest::no_tip_over_a_box_data() {
    QTest::addColumn<QString>("button");
    // The test compares these values as text. "pressed" and "clicked" take the path without a box,
    // "box over the tip" opens the tip beforehand, and any other value means entering the button
    // while the box is up.
    QTest::addColumn<QString>("when");
    QTest::newRow("帮助 pressed") << "bitmap10"
                                  << "pressed";
    QTest::newRow("导出 clicked, the dialog cancelled") << "bitmap7"
                                                        << "clicked";
    QTest::newRow("帮助 entered under the help box") << "bitmap10"
                                                     << "entered under a box";
    QTest::newRow("导入 entered under a box") << "bitmap0"
                                              << "entered under a box";
    QTest::newRow("the help box opens over the tip of 帮助") << "bitmap10"
                                                             << "box over the tip";
}

// Unlike the recorded boxes of the fake, the box here is a real one that blocks in exec(). Its
// unique_ptr destroys it when the test returns, before cleanup() destroys the main window that is
// its parent.
void ToolbarTest::no_tip_over_a_box() {
    QFETCH(QString, button);
    QFETCH(QString, when);
    App& a = *m_t->app;
    a.root->show();
    a.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(a.root));
    QToolButton* b = a.button(button);
    QVERIFY(b);

    if (when == QLatin1String("pressed") || when == QLatin1String("clicked")) {
        enter(b);
        QCOMPARE(open_tips().size(), 1);
        if (when == QLatin1String("pressed")) {
            QTest::mousePress(b, Qt::LeftButton);
            // The tip must be gone at the press already, because the button's action, which may
            // open a box, follows on the release.
            QVERIFY(open_tips().isEmpty());
            QTest::mouseRelease(b, Qt::LeftButton);
        } else {
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(open_tips().isEmpty());
        return;
    }

    // A box of the program's own, shown the way it shows them: modal, waiting in exec().
    const std::unique_ptr<QMessageBox> box = make_message_box(
        QStringLiteral("information"), a.root, QStringLiteral("帮助"), QStringLiteral("文字"));
    const bool open_before = when == QLatin1String("box over the tip");
    if (open_before) {
        enter(b);
        QCOMPARE(open_tips().size(), 1);
    }
    // Differs from the expected 0, so a timer that did not run cannot look like success.
    int tips_under_box = -1;
    bool box_was_up = false;
    // Fires inside the event loop of exec(). It just records its findings, because a failing
    // QVERIFY here would leave the lambda before reject() and keep the box open.
    QTimer::singleShot(300, [&] {
        box_was_up = QApplication::activeModalWidget() == box.get();
        if (!open_before) {
            // The events go straight to the button rather than through the window system, so the
            // tip code itself has to refuse to open under the box.
            leave(b);
            enter(b);
        }
        tips_under_box = int(open_tips().size());
        box->reject();
    });
    // Whatever happens, the box does not outlive the test.
    QTimer::singleShot(3000, box.get(), &QMessageBox::reject);
    box->exec();
    QVERIFY(box_was_up);
    QCOMPARE(tips_under_box, 0);
    // Once the box is gone, the pointer coming to the button opens the tip again.
    leave(b);
    enter(b);
    QCOMPARE(open_tips().size(), 1);
}

void ToolbarTest::capture_keys_over_a_waiting_box_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("recognise");
    QTest::newRow("Ctrl+Alt+O over the help box") << "information" << int(Qt::Key_O) << true;
    QTest::newRow("Ctrl+Alt+P over a question") << "question" << int(Qt::Key_P) << false;
}

// Presses a capture key while a box of the program waits in exec(), and expects the capture to
// start all the same, with the pane treated as it is without a box.
void ToolbarTest::capture_keys_over_a_waiting_box() {
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(bool, recognise);
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("kept in recognise mode"));
    // The program's own boxes, shown the way it shows them: modal, waiting in exec().
    const std::unique_ptr<QMessageBox> box =
        make_message_box(kind, a.root, QStringLiteral("帮助"), QStringLiteral("文字"));
    bool pressed = false;
    QTimer::singleShot(200, [&] {
        // The focus is looked up when the timer fires, as the box is not shown until exec() runs;
        // the box itself serves if nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box.get();
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier | Qt::AltModifier);
        pressed = true;
    });
    // Whatever happens, the box does not outlive the test.
    QTimer::singleShot(3000, box.get(), &QMessageBox::reject);
    box->exec();
    QVERIFY(pressed);
    // The capture may start after exec() has returned, so this keeps processing events and repeats
    // the check until it holds or times out.
    QTRY_VERIFY(a.f1);
    // The Ctrl+Alt+O row expects the text to stay and the Ctrl+Alt+P row expects an empty pane, as
    // in triggers().
    QCOMPARE(a.text_bottom->toPlainText(),
             recognise ? QStringLiteral("kept in recognise mode") : QString());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ToolbarTest)
#include "test_toolbar.moc"

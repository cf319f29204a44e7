// Every text the user can see is Chinese: the program's own and the toolkit's (standard
// buttons, file dialogs, menus). Latin words are allowed only where they are names: the
// program's, addresses and paths, the key and file names the user must type or find, and
// file format names.

#include "app/app.h"
#include "app/config_dialog.h"
#include "app/pane.h"
#include "app/program.h"
#include "app/system_ports.h"
#include "app/tooltip.h"
#include "support/fake_ports.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Entries are compared whole and with their case, so OCR and ocr are both listed and vt_config is
// one entry, not two. A new Latin word in any window checked here fails the test until it is added
// to this list.
const QStringList kNames{"KestruneOCR", "OCR",  "ocr",  "TXT",        "API",       "key",
                         "Secret",      "Ctrl", "Alt",  "newversion", "client_id", "vt_config",
                         "ini",         "PNG",  "JPEG", "JSON",       "UTF",       "Windows",
                         "png",         "jpg",  "jpeg", "txt"};

// The first run of three or more Latin letters that is not a name, or nothing.
QString foreign_word(const QString& text) {
    QString rest = text;
    rest.remove(QRegularExpression(QStringLiteral(R"(https?://\S+)")));
    // File paths in messages are the user's, not the program's words.
    rest.remove(QRegularExpression(QStringLiteral(R"((?:[A-Za-z]:)?[/\\][^\s：，。（）]*)")));
    // The underscore belongs to the run, so client_id is looked up as one word. Runs of one or two
    // letters pass: "API key" yields two names, while "Save as" yields "Save", which is reported.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]{3,}"));
    for (const QRegularExpressionMatch& m : word.globalMatch(rest)) {
        if (!kNames.contains(m.captured())) {
            return m.captured();
        }
    }
    return QString();
}

// Without this, tag and attribute names such as span or href in a rich label would be reported as
// foreign words.
QString plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The texts a window shows: its title, labels, buttons, tooltips, placeholder texts and the
// entries of the menus its widgets offer. What the user typed or chose (fields, lists, file
// names) is not the program's text.
void collect(QWidget* w, QWidget* window, QStringList* out) {
    // isVisibleTo asks whether the widget would show if the window did, so the answer holds even
    // while the window itself is hidden. Returning here also leaves out everything inside a hidden
    // widget.
    if (w != window && !w->isVisibleTo(window)) {
        return;
    }
    if (w->isWindow()) {
        out->append(w->windowTitle());
    }
    out->append(w->toolTip());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        out->append(plain(label->text()));
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        out->append(button->text());
    }
    if (auto* field = qobject_cast<QLineEdit*>(w)) {
        out->append(field->placeholderText());
    }
    // A QAction without a tooltip of its own returns its text, so the same wording may be
    // collected twice, which does no harm.
    for (QAction* action : w->actions()) {
        out->append(action->text());
        out->append(action->toolTip());
    }
    // The recursion supplies the depth. Searching all descendants here would visit a deep widget
    // once for each of its ancestors.
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        collect(child, window, out);
    }
}

// A failing QVERIFY2 leaves only this helper: the test is marked as failed, yet its caller goes on
// to the next window. Within one window the first foreign word ends the check.
void expect_chinese(QWidget* window, const QString& where) {
    QStringList texts;
    collect(window, window, &texts);
    for (const QString& text : texts) {
        const QString word = foreign_word(text);
        QVERIFY2(
            word.isEmpty(),
            qPrintable(QStringLiteral("%1: \"%2\" in \"%3\"").arg(where, word, text.left(200))));
    }
}

QString unique_path(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name);
}

}  // namespace

class ChineseTextsTest : public QObject {
    Q_OBJECT
  private slots:
    // The translation has to be in place before any window is built, as the standard buttons take
    // their texts from it. If this fails, Qt Test runs none of the tests below.
    void initTestCase() {
        QVERIFY2(install_toolkit_translation(*QCoreApplication::instance()),
                 "Qt's Chinese translation (qtbase_zh_CN.qm) was not found");
    }

    void every_window_and_box();
    void scrollbars_offer_no_menu();
    void file_dialogs();
};

void ChineseTextsTest::every_window_and_box() {
    std::vector<RecordingMessages::Box> boxes;
    // Boxes are copied out of the TestApp because the first one ends with its block, and cleared
    // so that a second call does not add them again.
    const auto keep = [&](TestApp& t) {
        boxes.insert(boxes.end(), t.messages.boxes.begin(), t.messages.boxes.end());
        t.messages.boxes.clear();
    };
    const auto arrived = [](int status, const QByteArray& body) {
        HttpResponse r;
        r.arrived = true;
        r.status = status;
        r.body = body;
        return r;
    };

    {
        // An unusable key file: the warning at start and the one of 配置.
        TestApp t;
        // The file is written and closed before start(), which reads it. The block then ends this
        // program before the ordinary one is made.
        QFile bad(unique_path(t.working_dir, QStringLiteral("vt_config.ini")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a settings file\n");
        bad.close();
        t.app->start();
        t.app->config();
        keep(t);
    }

    TestApp t;
    App& a = *t.app;
    t.app->start();
    expect_chinese(a.root, QStringLiteral("main window"));
    for (ToolTip* tip : a.tooltips) {
        QVERIFY2(foreign_word(tip->text).isEmpty(), qPrintable(tip->text));
    }
    // The menu's actions are read after rightKey has run for this pane, and the menu is hidden
    // again so that no popup stays open during the steps below.
    a.rightKey(QPoint(5, 5), a.text_bottom);
    for (QAction* action : a.rightmenubar->actions()) {
        QVERIFY2(foreign_word(action->text()).isEmpty(), qPrintable(action->text()));
    }
    a.rightmenubar->hide();

    // Windows of their own.
    a.config();
    // config() hands back no pointer here, so the dialog is looked for among the visible top-level
    // windows.
    ConfigDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<ConfigDialog*>(w); found && found->isVisible()) {
            dialog = found;
        }
    }
    QVERIFY(dialog);
    expect_chinese(dialog, QStringLiteral("configuration dialog"));
    dialog->text_api->setText(QStringLiteral("k"));
    dialog->text_Secret->setText(QStringLiteral("s"));
    dialog->save_button->click();
    dialog->close();
    a.think();
    // Windows opened by think() are found the same way. The main window was checked above, and
    // menus are left out.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != a.root && !qobject_cast<QMenu*>(w)) {
            expect_chinese(w, w->windowTitle());
        }
    }
    a.Help();

    // Every path that ends in a box.
    t.screen.picture = QImage();
    a.screenGrab2();
    // A usable picture is put back after the null one, so only the grab above meets a screen
    // without a picture.
    t.screen.picture = pattern_image(QSize(40, 30));
    make_picture_pane(a, pattern_image(QSize(12, 7)));
    t.clipboard.refuse_pictures = true;
    a.copytext(a.text_bottom);
    t.files.answers << unique_path(t.working_dir, QStringLiteral("shot.bmp"));
    a.save_file();
    a.clear_text();
    a.text_bottom->setPlainText(QStringLiteral("text"));
    t.files.answers << unique_path(t.working_dir, QStringLiteral("no/such/folder/out.txt"));
    a.save_file();
    // One answer is queued for each of the two openfile calls, and neither file exists.
    t.files.answers << unique_path(t.working_dir, QStringLiteral("missing.txt"))
                    << unique_path(t.working_dir, QStringLiteral("missing.png"));
    a.openfile();
    a.openfile();
    for (const HttpResponse& reply :
         {HttpResponse{}, arrived(200, "<html>"), arrived(200, R"({"newversion": 2})"),
          arrived(200, R"({"newversion": 1.0})")}) {
        // The reply is captured by value because the fake web port keeps this function after the
        // loop variable has moved on to the next reply.
        t.web.answer = [reply](const HttpRequest&) { return reply; };
        a.vt_update();
    }
    keep(t);

    QStringList kinds;
    for (const RecordingMessages::Box& box : boxes) {
        kinds << box.kind;
        // Only kind, title and text were recorded, so a real QMessageBox is built from them to
        // bring in its standard buttons. show() is used because exec() would wait for a click.
        const std::unique_ptr<QMessageBox> shown =
            make_message_box(box.kind, a.root, box.title, box.text);
        shown->show();
        expect_chinese(shown.get(), box.title + QStringLiteral(": ") + box.text.left(40));
        shown->close();
    }
    // Each kind of box was among them, and so the toolkit's standard buttons.
    for (const char* kind : {"information", "warning", "question"}) {
        QVERIFY2(kinds.contains(QLatin1String(kind)), kind);
    }
    // Together with the kinds above, this keeps the test from passing merely because few boxes
    // were reached.
    QVERIFY2(boxes.size() >= 12, qPrintable(QString::number(boxes.size())));
}

void ChineseTextsTest::scrollbars_offer_no_menu() {
    TestApp t;
    App& a = *t.app;
    a.start();
    for (QScrollBar* bar :
         {a.scrollbarlX, a.text_bottom->verticalScrollBar(), a.text_bottom2->verticalScrollBar()}) {
        // Should a menu open, it is closed again so that the test goes on to fail.
        QPointer<QWidget> opened;
        // The timer is set before the event is sent, because a menu run with exec() would hold
        // sendEvent until something closed it.
        QTimer::singleShot(300, [&opened] {
            if ((opened = QApplication::activePopupWidget())) {
                opened->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                                bar->mapToGlobal(QPoint(3, 3)));
        QCoreApplication::sendEvent(bar, &event);
        // The wait of 400 ms outlasts the 300 ms timer, so the callback, which refers to the local
        // pointer, has run before this round ends.
        QTest::qWait(400);
        QVERIFY2(!opened, qPrintable(bar->objectName()));
    }
}

void ChineseTextsTest::file_dialogs() {
#ifdef Q_OS_WIN
    QSKIP("on Windows the file dialogs are the system's own, in the system's language");
#endif
    TestApp t;
    t.app->start();
    SystemFileDialogs files;
    // The English filter name raises no failure: the dialog shows it in a combo box, and collect
    // does not read list entries.
    const QList<FileFilter> filters{{QStringLiteral("Text Files"), QStringLiteral("*.txt")}};
    for (const bool save : {false, true}) {
        bool seen = false;
        // The calls below block in the dialog's own event loop, so the check is scheduled first
        // and runs from inside that loop.
        QTimer::singleShot(300, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            seen = true;
            expect_chinese(dialog, save ? QStringLiteral("save dialog") : QStringLiteral("open"));
            // Rejecting is what lets the blocked call return.
            dialog->reject();
        });
        if (save) {
            files.save_file(t.app->root, filters, QStringLiteral(".txt"));
        } else {
            files.open_files(t.app->root, filters);
        }
        // Stays false when no modal QFileDialog was up as the timer fired, so a dialog that was
        // never checked counts as a failure.
        QVERIFY(seen);
    }
}

QTEST_MAIN(ChineseTextsTest)
#include "test_chinese_texts.moc"

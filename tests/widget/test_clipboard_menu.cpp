/*
 * Drives copying, cutting, pasting and dropping in the two text panes, through the right-click
 * menu, the toolbar buttons, the pane's own copy and direct calls. Each test and each data row
 * gets a fresh TestApp. Copied text is read back from Qt's clipboard, while copied pictures are
 * read from the list kept by the fake clipboard port, which can also be told to refuse either
 * kind. The clipboard starts out holding "before", so a test can tell an untouched clipboard from
 * one that was overwritten or emptied.
 */
#include "app/app.h"
#include "app/pane.h"
#include "core/text_util.h"
#include "support/fake_ports.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Gives an empty string when the clipboard holds no text, which differs from the "before" of an
// untouched one.
QString clipboard_text() {
    return QGuiApplication::clipboard()->text();
}

// Looks through the entries left by the latest rightKey(), so that call must come first. The text
// has to match exactly; otherwise the result is null, and the callers trigger it without checking.
QAction* menu_entry(App& a, const QString& text) {
    for (QAction* action : a.rightmenubar->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Positions lie between characters: in "hello world", 6 to 11 selects "world". The first call sets
// both ends of the selection and the second, with KeepAnchor, moves one of them. Nothing changes
// in the pane until the cursor is handed back to it.
void select(Pane* pane, int from, int to) {
    QTextCursor c(pane->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
}

}  // namespace

class ClipboardMenuTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every data row as well as every plain test, so no selection, picture or refusal
    // carries over.
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->app->start();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // Qt Test calls this after a failed test too, so the application is gone before the next
    // init() builds another.
    void cleanup() { m_t.reset(); }

    void whole_pane_copy_trims_unicode_white_space();
    void whole_pane_copy_of_picture_pane_sends_only_the_screenshot();
    void refused_text_copy_is_reported_in_the_status_bar();
    void menu_is_rebuilt_for_the_clicked_pane();
    void menu_copy_and_cut_act_on_the_selection();
    void menu_cut_of_picture_pane();
    void failed_picture_cut_keeps_the_pane();
    void paste_inserts_text_only();
    void paste_and_drop_take_plain_text_data();
    void paste_and_drop_take_plain_text();
    void selection_leaves_as_plain_text();
    void carriage_returns_survive_the_tidy_data();
    void carriage_returns_survive_the_tidy();
    void toolbar_buttons_copy_and_paste();

  private:
    std::unique_ptr<TestApp> m_t;
};

// Trimming covers the ideographic space U+3000 and the no-break space U+00A0 as well as ASCII
// blanks and line feeds, but at the two ends alone: the line feed between the paragraphs stays.
void ClipboardMenuTest::whole_pane_copy_trims_unicode_white_space() {
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("\n\u3000\u3000第一段\n第二段  \n"));
    a.copytext(a.text_bottom);
    QCOMPARE(clipboard_text(), QStringLiteral("第一段\n第二段"));
    // No-break spaces inside stay as they are.
    a.text_bottom2->setPlainText(QStringLiteral("a\u00A0b\u00A0"));
    a.copytext(a.text_bottom2);
    QCOMPARE(clipboard_text(), QStringLiteral("a\u00A0b"));
}

void ClipboardMenuTest::whole_pane_copy_of_picture_pane_sends_only_the_screenshot() {
    App& a = *m_t->app;
    const QImage shot = pattern_image(QSize(10, 10));
    make_picture_pane(a, shot);
    // A cursor made from the document starts at its beginning, so it is moved to the end to put
    // the words behind the picture.
    QTextCursor c(a.text_bottom->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("typed beside it"));
    a.copytext(a.text_bottom);
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(1));
    QCOMPARE(m_t->clipboard.pictures.back(), shot);
    // Empty and not "before": sending the picture has also replaced the text that was on the
    // clipboard.
    QCOMPARE(clipboard_text(), QString());  // the typed text does not travel
    a.rightKey(QPoint(10, 10), a.text_bottom);
    // This test selects nothing, yet the menu sends the picture again. In a pane of plain text the
    // same entry would leave the clipboard alone.
    menu_entry(a, QStringLiteral("复制"))->trigger();
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(2));
    QVERIFY(a.text_bottom->toPlainText().contains(QStringLiteral("typed beside it")));
}

void ClipboardMenuTest::menu_is_rebuilt_for_the_clicked_pane() {
    App& a = *m_t->app;
    a.root_width_950();
    // Four right-clicks in all. If entries were added without clearing the old ones, there would
    // be twelve instead of three. The second round also clicks while the menu of the other pane is
    // still open.
    for (int i = 0; i < 2; ++i) {
        a.rightKey(QPoint(40, 40), a.text_bottom);
        a.rightmenubar->hide();
        a.rightKey(QPoint(40, 40), a.text_bottom2);
    }
    QStringList texts;
    for (QAction* action : a.rightmenubar->actions()) {
        texts << action->text();
    }
    QCOMPARE(texts, QStringList({"剪切", "复制", "粘贴"}));
    QVERIFY(!a.rightmenubar->isTearOffEnabled());
    QCOMPARE(a.rightmenubar->parentWidget(), a.root);
    // A popup may need the event loop before it is visible, so this keeps trying for a while
    // instead of looking once.
    QTRY_VERIFY(a.rightmenubar->isVisible());
    QCOMPARE(a.rightmenubar->pos(), QPoint(40, 40));

    // The entries act on the pane of the latest right-click.
    a.text_bottom->setPlainText(QStringLiteral("main"));
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
    // Both panes have a selection, so the clipboard shows which one the entry used: "main" would
    // mean the earlier pane, "trans" the latest.
    select(a.text_bottom, 0, 4);
    select(a.text_bottom2, 0, 5);
    menu_entry(a, QStringLiteral("复制"))->trigger();
    QCOMPARE(clipboard_text(), QStringLiteral("trans"));
}

void ClipboardMenuTest::menu_copy_and_cut_act_on_the_selection() {
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("hello world"));
    a.rightKey(QPoint(5, 5), a.text_bottom);
    // Nothing selected: the clipboard stays as it was.
    menu_entry(a, QStringLiteral("复制"))->trigger();
    QCOMPARE(clipboard_text(), QStringLiteral("before"));
    // Cutting with nothing selected must not fall back to the whole pane, which would delete text
    // the user never marked.
    menu_entry(a, QStringLiteral("剪切"))->trigger();
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("hello world"));

    select(a.text_bottom, 6, 11);
    menu_entry(a, QStringLiteral("剪切"))->trigger();
    QCOMPARE(clipboard_text(), QStringLiteral("world"));
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("hello "));
}

void ClipboardMenuTest::menu_cut_of_picture_pane() {
    App& a = *m_t->app;
    const QImage shot = pattern_image(QSize(12, 7));
    make_picture_pane(a, shot);
    // This cursor stands at position 0, so the text lands in front of the picture. The cut below
    // removes both, although only the picture is sent.
    QTextCursor(a.text_bottom->document()).insertText(QStringLiteral("text"));
    a.rightKey(QPoint(5, 5), a.text_bottom);
    menu_entry(a, QStringLiteral("剪切"))->trigger();
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(1));
    QCOMPARE(m_t->clipboard.pictures.back(), shot);
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    // Checked apart from the text above, as the pane must hold no picture format either.
    QVERIFY(!has_picture(*a.text_bottom->document()));
    QCOMPARE(a.global_img, shot);  // the current screenshot stays
}

// The picture must have reached the clipboard before the pane is emptied; in the other order a
// refusal would lose it. The user is told by exactly one warning.
void ClipboardMenuTest::failed_picture_cut_keeps_the_pane() {
    App& a = *m_t->app;
    make_picture_pane(a, pattern_image(QSize(12, 7)));
    m_t->clipboard.refuse_pictures = true;
    a.cut(a.text_bottom);
    QVERIFY(has_picture(*a.text_bottom->document()));
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
}

void ClipboardMenuTest::refused_text_copy_is_reported_in_the_status_bar() {
    App& a = *m_t->app;
    QTextCursor(a.text_bottom->document()).insertText(QStringLiteral("识别的文字"));
    m_t->clipboard.refuse_text = true;
    a.copytext(a.text_bottom);
    QCOMPARE(clipboard_text(), QStringLiteral("before"));
    // The message may be shortened in the label and given in full in the tooltip, so both are
    // searched together.
    const QString shown = a.label_end2->text() + a.label_end2->toolTip();
    QVERIFY2(shown.contains(QStringLiteral("无法把文字放到剪贴板")), qPrintable(shown));
    QVERIFY(m_t->messages.boxes.empty());  // a note, not a box in the user's way
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("识别的文字"));
}

void ClipboardMenuTest::paste_inserts_text_only() {
    App& a = *m_t->app;
    make_picture_pane(a, pattern_image(QSize(12, 7)));
    QTextCursor end(a.text_bottom->document());
    end.movePosition(QTextCursor::End);
    // Pasting goes to the pane's own cursor; moving the separate one has no effect on it until
    // this call.
    a.text_bottom->setTextCursor(end);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    a.rightKey(QPoint(5, 5), a.text_bottom);
    menu_entry(a, QStringLiteral("粘贴"))->trigger();
    QVERIFY(has_picture(*a.text_bottom->document()));
    // pane_content() leaves the picture out and ends with a line feed, so "pasted" is compared
    // with one added.
    QCOMPARE(pane_content(*a.text_bottom->document()), QStringLiteral("pasted\n"));

    // A clipboard that holds only a picture pastes nothing.
    auto* mime = new QMimeData;
    mime->setImageData(pattern_image(QSize(4, 4)));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    a.paste(a.text_bottom);
    QCOMPARE(pane_content(*a.text_bottom->document()), QStringLiteral("pasted\n"));
}

// Six rows, three sets of formats for each of paste and drop. The rich formats come first, so code
// that takes the first usable one would bring in a heading, a table or a picture.
void ClipboardMenuTest::paste_and_drop_take_plain_text_data() {
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<QString>("pane");
    // A picture in Markdown or HTML, offered before the plain text as editors and browsers do.
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // A real PNG, so that a pane which did interpret the Markdown or HTML would have a picture it
    // can load, and has_picture() could notice it.
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    const QByteArray data_url = "data:image/png;base64," + png.toBase64();
    const QByteArray markdown = "# Title\n\n![dot](" + data_url + ")\n\n| a | b |\n|---|---|\n";
    const QByteArray html =
        "<h1>Title</h1><img src=\"" + data_url + "\"><table><tr><td>a</td></tr>";
    for (const bool drop : {false, true}) {
        const char* how = drop ? "drop" : "paste";
        QTest::addRow("%s markdown first", how)
            << drop << QStringList{"text/markdown", "text/plain"}
            << QList<QByteArray>{markdown, "plain words"} << QStringLiteral("plain words\n");
        QTest::addRow("%s html first", how)
            << drop << QStringList{"text/html", "text/plain"}
            << QList<QByteArray>{html, "plain words"} << QStringLiteral("plain words\n");
        // Markdown without a plain text version inserts nothing at all, not even its source. The
        // expected single line feed is what an empty pane gives.
        QTest::addRow("%s markdown only", how)
            << drop << QStringList{"text/markdown"} << QList<QByteArray>{markdown}
            << QStringLiteral("\n");
    }
}

void ClipboardMenuTest::paste_and_drop_take_plain_text() {
    QFETCH(bool, drop);
    QFETCH(QStringList, formats);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QString, pane);
    App& a = *m_t->app;
    a.global_img = pattern_image(QSize(6, 6));  // an older screenshot, no longer shown
    auto* mime = new QMimeData;
    // QMimeData lists formats in the order they were added, so the order in the row is the order
    // on offer.
    for (qsizetype i = 0; i < formats.size(); ++i) {
        mime->setData(formats[i], payloads[i]);
    }
    if (drop) {
        QWidget* target = a.text_bottom->viewport();
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Sent before the drop as in a real drag, where the widget first hears what is coming and
        // decides whether to accept it.
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        // A drop event does not own its data, so it is freed here, while in the other branch the
        // clipboard has taken it over.
        delete mime;
    } else {
        QGuiApplication::clipboard()->setMimeData(mime);
        a.paste(a.text_bottom);
    }
    QVERIFY(!has_picture(*a.text_bottom->document()));
    QCOMPARE(pane_content(*a.text_bottom->document()), pane);
    // Each block ends in one line feed of the expected text. Headings or table cells that came
    // along would raise the block count.
    QCOMPARE(a.text_bottom->document()->blockCount(), pane.count(QLatin1Char('\n')));

    // The pasted text is text: a cut of it sends it, not the old screenshot.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A cut acts on the selection, and the paste left none.
    a.text_bottom->selectAll();
    a.cut(a.text_bottom);
    QVERIFY(m_t->clipboard.pictures.empty());
    // The row that pasted nothing has nothing to select, so the cut leaves "before" in place.
    // Otherwise the closing line feed of pane_content() is taken off: "plain words\n" becomes
    // "plain words".
    QCOMPARE(clipboard_text(), pane == "\n" ? QStringLiteral("before") : pane.chopped(1));
}

void ClipboardMenuTest::selection_leaves_as_plain_text() {
    App& a = *m_t->app;
    make_picture_pane(a, pattern_image(QSize(12, 7)));
    QTextCursor end(a.text_bottom->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("after"));
    // The selection takes in the picture's object character as well as "after", so the copy has
    // something to leave out.
    a.text_bottom->selectAll();
    // The pane's own copy (Ctrl+C) of a selection holding the screenshot.
    a.text_bottom->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // Plain text must be the sole format. An HTML version beside it could carry the picture into
    // whatever program receives the paste.
    QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(copied->text(), QStringLiteral("after"));

    // Dropped back into the pane, what was dragged adds text only: the one object character
    // left is the screenshot's own.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, copied, Qt::LeftButton, Qt::NoModifier);
    // The clipboard still owns this data and the test reuses it for the drop, so the clipboard
    // must not be changed before the last event.
    QCoreApplication::sendEvent(a.text_bottom->viewport(), &enter);
    QDropEvent event(QPointF(200, 200), Qt::CopyAction, copied, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(a.text_bottom->viewport(), &event);
    QCOMPARE(a.text_bottom->document()->toRawText().count(QChar::ObjectReplacementCharacter), 1);
    QCOMPARE(pane_content(*a.text_bottom->document()), QStringLiteral("afterafter\n"));
}

// Each case runs once as pasted and once as recognised text. Plain line feeds between the lines
// are joined, so "\n" twice gives one line of 30 letters, while a break written with a carriage
// return is kept, as a single line feed.
void ClipboardMenuTest::carriage_returns_survive_the_tidy_data() {
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tidy");
    const QString a10(10, QLatin1Char('a'));
    const QString b10(10, QLatin1Char('b'));
    const QString c10(10, QLatin1Char('c'));
    // In the lone CR rows the first line, counted up to its line feed, is 10 + 1 + 10 = 21
    // characters, so a third part of 20 keeps the two lines about equally long.
    const QString c20(20, QLatin1Char('c'));
    for (const bool recognised : {false, true}) {
        const char* how = recognised ? "recognised" : "pasted";
        QTest::addRow("%s CR LF", how) << recognised << a10 + "\r\n" + b10 + "\r\n" + c10 + "\n"
                                       << a10 + "\n" + b10 + "\n" + c10 + "\n";
        QTest::addRow("%s lone CR", how) << recognised << a10 + "\r" + b10 + "\n" + c20 + "\n"
                                         << a10 + "\n" + b10 + c20 + "\n";
        QTest::addRow("%s LF only", how) << recognised << a10 + "\n" + b10 + "\n" + c10 + "\n"
                                         << a10 + b10 + c10 + "\n";
    }
}

void ClipboardMenuTest::carriage_returns_survive_the_tidy() {
    QFETCH(bool, recognised);
    QFETCH(QString, text);
    QFETCH(QString, tidy);
    App& a = *m_t->app;
    if (recognised) {
        // The service returns the text as one recognised line; the client adds its line feed.
        m_t->web.answer = [text](const HttpRequest& request) {
            QJsonObject body;
            // Recognition asks for a token first and then for the words. One handler serves both
            // and tells them apart by the path of the address.
            if (request.url.path().contains(QStringLiteral("token"))) {
                body.insert(QStringLiteral("access_token"), QStringLiteral("t"));
            } else {
                QString words = text;
                // Takes off the last line feed, since the client adds one after each recognised
                // line. Left in, the pane would hold one more line than in the pasted case.
                words.chop(words.endsWith(QLatin1Char('\n')) ? 1 : 0);
                body.insert(QStringLiteral("words_result"),
                            QJsonArray{QJsonObject{{QStringLiteral("words"), words}}});
            }
            HttpResponse reply;
            reply.arrived = true;
            reply.status = 200;
            reply.body = QJsonDocument(body).toJson();
            return reply;
        };
        // The bytes need not be a picture, as the handler above answers without looking at them.
        a.baidu_ocr(QByteArray("picture"));
    } else {
        QGuiApplication::clipboard()->setText(text);
        a.paste(a.text_bottom);
    }
    a.edit();
    // The expected text has its own line feed at the end and pane_content() adds another, hence
    // the extra one here.
    QCOMPARE(pane_content(*a.text_bottom->document()), tidy + "\n");
}

// The steps build on each other: the second copy fills the clipboard that the paste then reads.
// Both copies trim the pane's text, so the blanks around "whole pane" and the line feed after
// "translated" are gone.
void ClipboardMenuTest::toolbar_buttons_copy_and_paste() {
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("  whole pane  "));
    a.button("bitmap6")->click();
    QCOMPARE(clipboard_text(), QStringLiteral("whole pane"));
    a.root_width_950();
    a.text_bottom2->setPlainText(QStringLiteral("translated\n"));
    a.button("bitmap20")->click();
    QCOMPARE(clipboard_text(), QStringLiteral("translated"));
    // Emptied first, so that what the pane holds afterwards can have come from the paste alone.
    a.text_bottom->setPlainText(QString());
    a.button("bitmap12")->click();
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("translated"));
}

QTEST_MAIN(ClipboardMenuTest)
#include "test_clipboard_menu.moc"

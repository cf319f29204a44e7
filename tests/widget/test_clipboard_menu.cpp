#include "app/app.h"
#include "app/pane.h"
#include "app/text_util.h"
#include "support/fake_ports.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolButton>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QString clipboard_text() {
    return QGuiApplication::clipboard()->text();
}

QAction* menu_entry(App& a, const QString& text) {
    for (QAction* action : a.rightmenubar->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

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
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->app->start();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void cleanup() { m_t.reset(); }

    void whole_pane_copy_trims_unicode_white_space();
    void whole_pane_copy_of_picture_pane_sends_only_the_screenshot();
    void menu_is_rebuilt_for_the_clicked_pane();
    void menu_copy_and_cut_act_on_the_selection();
    void menu_cut_of_picture_pane();
    void failed_picture_cut_keeps_the_pane();
    void paste_inserts_text_only();
    void toolbar_buttons_copy_and_paste();

  private:
    std::unique_ptr<TestApp> m_t;
};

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
    QTextCursor c(a.text_bottom->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("typed beside it"));
    a.copytext(a.text_bottom);
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(1));
    QCOMPARE(m_t->clipboard.pictures.back(), shot);
    QCOMPARE(clipboard_text(), QString());  // the typed text does not travel
    a.rightKey(QPoint(10, 10), a.text_bottom);
    menu_entry(a, QStringLiteral("复制"))->trigger();
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(2));
    QVERIFY(a.text_bottom->toPlainText().contains(QStringLiteral("typed beside it")));
}

void ClipboardMenuTest::menu_is_rebuilt_for_the_clicked_pane() {
    App& a = *m_t->app;
    a.root_width_950();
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
    QTRY_VERIFY(a.rightmenubar->isVisible());
    QCOMPARE(a.rightmenubar->pos(), QPoint(40, 40));

    // The entries act on the pane of the latest right-click.
    a.text_bottom->setPlainText(QStringLiteral("main"));
    a.text_bottom2->setPlainText(QStringLiteral("translation"));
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
    QTextCursor(a.text_bottom->document()).insertText(QStringLiteral("text"));
    a.rightKey(QPoint(5, 5), a.text_bottom);
    menu_entry(a, QStringLiteral("剪切"))->trigger();
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(1));
    QCOMPARE(m_t->clipboard.pictures.back(), shot);
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QVERIFY(!has_picture(*a.text_bottom->document()));
    QCOMPARE(a.global_img, shot);  // the current screenshot stays
}

void ClipboardMenuTest::failed_picture_cut_keeps_the_pane() {
    App& a = *m_t->app;
    make_picture_pane(a, pattern_image(QSize(12, 7)));
    m_t->clipboard.refuse_pictures = true;
    a.cut(a.text_bottom);
    QVERIFY(has_picture(*a.text_bottom->document()));
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
}

void ClipboardMenuTest::paste_inserts_text_only() {
    App& a = *m_t->app;
    make_picture_pane(a, pattern_image(QSize(12, 7)));
    QTextCursor end(a.text_bottom->document());
    end.movePosition(QTextCursor::End);
    a.text_bottom->setTextCursor(end);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    a.rightKey(QPoint(5, 5), a.text_bottom);
    menu_entry(a, QStringLiteral("粘贴"))->trigger();
    QVERIFY(has_picture(*a.text_bottom->document()));
    QCOMPARE(pane_content(*a.text_bottom->document()), QStringLiteral("pasted\n"));

    // A clipboard that holds only a picture pastes nothing.
    auto* mime = new QMimeData;
    mime->setImageData(pattern_image(QSize(4, 4)));
    QGuiApplication::clipboard()->setMimeData(mime);
    a.paste(a.text_bottom);
    QCOMPARE(pane_content(*a.text_bottom->document()), QStringLiteral("pasted\n"));
}

void ClipboardMenuTest::toolbar_buttons_copy_and_paste() {
    App& a = *m_t->app;
    a.text_bottom->setPlainText(QStringLiteral("  whole pane  "));
    a.button("bitmap6")->click();
    QCOMPARE(clipboard_text(), QStringLiteral("whole pane"));
    a.root_width_950();
    a.text_bottom2->setPlainText(QStringLiteral("translated\n"));
    a.button("bitmap20")->click();
    QCOMPARE(clipboard_text(), QStringLiteral("translated"));
    a.text_bottom->setPlainText(QString());
    a.button("bitmap12")->click();
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("translated"));
}

QTEST_MAIN(ClipboardMenuTest)
#include "test_clipboard_menu.moc"

/*
 * Takes screenshots through the real App and SelectionOverlay, with the screen, picture clipboard
 * and message boxes replaced by the fakes in TestApp. A test calls screenGrab2(), which opens the
 * overlay held in f1, then drags over it or closes it, and reads the outcome from global_img, the
 * pane text_bottom and the fakes' records. QtTest runs init() and cleanup() around each data row,
 * so no App state carries over, while the system clipboard is shared by the process and is reset
 * by hand.
 */
#include "app/app.h"
#include "app/pane.h"
#include "capture/selection_overlay.h"
#include "core/text_util.h"
#include "support/fake_ports.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QtTest>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// Neighbouring pictures of equal format can share one fragment, one character per picture, so the
// lengths are added instead of counting fragments.
int picture_count(const QTextDocument& doc) {
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                n += it.fragment().length();
            }
        }
    }
    return n;
}

}  // namespace

class ScreenshotModeTest : public QObject {
    Q_OBJECT
  private slots:
    // The picture has the size of the screen, so overlay coordinates can be used directly to cut
    // the expected region out of it.
    void init() {
        m_t = std::make_unique<TestApp>();
        m_t->screen.picture = pattern_image(m_t->screen.screen_size);
        m_t->app->start();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // Runs after a failed check too, so an overlay left open goes away with its App.
    void cleanup() { m_t.reset(); }

    void drag_in_any_direction_captures_the_band_data();
    void drag_in_any_direction_captures_the_band();
    void small_drags_keep_the_overlay_data();
    void small_drags_keep_the_overlay();
    void close_button_cancels_data();
    void close_button_cancels();
    void keys_do_nothing_on_the_overlay();
    void one_overlay_at_a_time();
    void failed_grab_changes_nothing();
    void second_screenshot_replaces_the_first();

  private:
    std::unique_ptr<TestApp> m_t;
};

void ScreenshotModeTest::drag_in_any_direction_captures_the_band_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("band");
    // The release point is exclusive: from 100 to 300 gives a width of 200, not the 201 that QRect
    // built from two corner points would give.
    const QRect band(100, 200, 200, 100);
    QTest::newRow("up-left") << QPoint(300, 300) << QPoint(100, 200) << band;
    QTest::newRow("down-right") << QPoint(100, 200) << QPoint(300, 300) << band;
    QTest::newRow("up-right") << QPoint(100, 300) << QPoint(300, 200) << band;
    QTest::newRow("down-left") << QPoint(300, 200) << QPoint(100, 300) << band;
    // Released on another display: the band ends at the overlay's edges.
    QTest::newRow("released beyond the bottom-right")
        << QPoint(1266, 668) << QPoint(1600, 900) << QRect(1266, 668, 100, 100);
    // Here the end point is held to (0, 0), which leaves 100 by 80. The row above ends at 1266 +
    // 100 = 1366 and 668 + 100 = 768, the far edges of the overlay.
    QTest::newRow("released beyond the top-left")
        << QPoint(100, 80) << QPoint(-300, -40) << QRect(0, 0, 100, 80);
}

void ScreenshotModeTest::drag_in_any_direction_captures_the_band() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, band);
    App& a = *m_t->app;
    // Starts from the wide layout, so the narrow size checked below can only come from
    // screenGrab2().
    a.root_width_950();
    a.text_bottom->setPlainText(QStringLiteral("old content"));
    a.screenGrab2();
    QVERIFY(a.f1);
    QCOMPARE(a.root->size(), QSize(500, 405));
    QVERIFY(a.root->isMinimized());
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QCOMPARE(a.f1->geometry(), QRect(QPoint(0, 0), m_t->screen.screen_size));
    QCOMPARE(a.f1->close_button()->text(), QStringLiteral("关闭"));

    drag(a.f1, from, to);
    const QImage expected = m_t->screen.picture.copy(band);
    // Size and format come first, so a mismatch in either is reported by itself and not just as
    // two unequal pictures.
    QCOMPARE(a.global_img.size(), band.size());
    QCOMPARE(a.global_img.format(), QImage::Format_RGB888);
    QCOMPARE(a.global_img, expected);
    QVERIFY(!a.f1);
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(picture_count(*a.text_bottom->document()), 1);
    QCOMPARE(m_t->clipboard.pictures.size(), std::size_t(1));
    QCOMPARE(m_t->clipboard.pictures.back(), expected);
    // The word set in init() must be gone: a capture replaces what the system clipboard held
    // before.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void ScreenshotModeTest::small_drags_keep_the_overlay_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same point") << QPoint(50, 50) << QPoint(50, 50) << false;
    // Both sides need at least 10 pixels. This band is 200 high but 59 - 50 = 9 wide, so it is
    // refused.
    QTest::newRow("9 wide") << QPoint(50, 50) << QPoint(59, 250) << false;
    QTest::newRow("9 high, upwards") << QPoint(250, 59) << QPoint(50, 50) << false;
    QTest::newRow("exactly 10 x 10") << QPoint(50, 50) << QPoint(60, 60) << true;
    // The limit applies after clamping: the pointer travels 143 pixels across, but 1366 - 1357
    // leaves 9.
    QTest::newRow("9 wide once held to the edge")
        << QPoint(1357, 100) << QPoint(1500, 300) << false;
}

void ScreenshotModeTest::small_drags_keep_the_overlay() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, accepted);
    App& a = *m_t->app;
    a.screenGrab2();
    // A second guarded pointer to the same widget, so the retry below goes to the overlay that
    // refused the first drag.
    QPointer<SelectionOverlay> overlay = a.f1;
    drag(overlay, from, to);
    if (accepted) {
        QVERIFY(!a.f1);
        QCOMPARE(a.global_img.size(), QSize(10, 10));
        return;
    }
    QVERIFY(a.f1);
    QVERIFY(!a.f1->band());  // no hole remains
    QVERIFY(a.global_img.isNull());
    QVERIFY(m_t->clipboard.pictures.empty());
    // The user may drag again.
    drag(overlay, QPoint(10, 10), QPoint(30, 40));
    QVERIFY(!a.f1);
    // From (10, 10) to (30, 40) is 20 by 30; a start point left over from the refused drag would
    // give another region.
    QCOMPARE(a.global_img, m_t->screen.picture.copy(10, 10, 20, 30));
}

void ScreenshotModeTest::close_button_cancels_data() {
    QTest::addColumn<bool>("by_button");
    QTest::newRow("关闭 clicked") << true;
    QTest::newRow("closed by the window manager") << false;
}

void ScreenshotModeTest::close_button_cancels() {
    QFETCH(bool, by_button);
    App& a = *m_t->app;
    // A 3 by 3 picture is smaller than any band the overlay accepts, so it cannot be mistaken for
    // a new capture.
    const QImage previous = pattern_image(QSize(3, 3));
    a.global_img = previous;
    a.text_bottom->setPlainText(QStringLiteral("will be emptied on opening"));
    a.screenGrab2();
    QVERIFY(a.f1);
    QPointer<SelectionOverlay> overlay = a.f1;
    if (by_button) {
        a.f1->close_button()->click();
    } else {
        a.f1->close();
    }
    QVERIFY(!a.f1);
    // Accepts an overlay that is hidden but not yet deleted as well as one already gone.
    QVERIFY(!overlay || !overlay->isVisible());
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(a.root->size(), QSize(500, 405));
    // Cancelling does not bring the text back; it was dropped when the overlay opened.
    QCOMPARE(a.text_bottom->toPlainText(), QString());
    QCOMPARE(a.global_img, previous);
    QVERIFY(m_t->clipboard.pictures.empty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void ScreenshotModeTest::keys_do_nothing_on_the_overlay() {
    App& a = *m_t->app;
    a.screenGrab2();
    QVERIFY(a.f1);
    QVERIFY(QTest::qWaitForWindowExposed(a.f1));
    QApplication::setActiveWindow(a.f1);
    // If the button had the focus, Space would press it and close the overlay.
    QVERIFY(a.f1->focusWidget() != a.f1->close_button());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        // Looked up anew for each key, with the overlay as the target when no widget has the
        // focus.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : a.f1.data();
        QTest::keyClick(focused, key);
        QVERIFY2(a.f1, qPrintable(QKeySequence(key).toString()));
    }
    QVERIFY(a.root->isMinimized());
}

void ScreenshotModeTest::one_overlay_at_a_time() {
    App& a = *m_t->app;
    a.screenGrab2();
    QPointer<SelectionOverlay> first = a.f1;
    a.screenGrab2();
    QCOMPARE(a.f1.data(), first.data());
    // The second call must return before grabbing, or it would take a picture of the overlay
    // itself.
    QCOMPARE(m_t->screen.grabs, 1);
    int overlays = 0;
    // Counts the windows themselves, because an overlay that f1 no longer points to would escape
    // the check above.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        overlays += qobject_cast<SelectionOverlay*>(w) && w->isVisible() ? 1 : 0;
    }
    QCOMPARE(overlays, 1);
}

void ScreenshotModeTest::failed_grab_changes_nothing() {
    App& a = *m_t->app;
    // A null picture stands for a failed grab. It has to be noticed before the pane is emptied and
    // the window minimised.
    m_t->screen.picture = QImage();
    a.text_bottom->setPlainText(QStringLiteral("keep me"));
    a.screenGrab2();
    QVERIFY(!a.f1);
    QCOMPARE(a.text_bottom->toPlainText(), QStringLiteral("keep me"));
    QVERIFY(!a.root->isMinimized());
    QCOMPARE(m_t->messages.boxes.size(), std::size_t(1));
    QCOMPARE(m_t->messages.boxes.front().kind, QStringLiteral("warning"));
}

void ScreenshotModeTest::second_screenshot_replaces_the_first() {
    App& a = *m_t->app;
    a.screenGrab2();
    drag(a.f1, QPoint(0, 0), QPoint(40, 40));
    // Lets the event loop run, so that work posted by the first capture is done before the next
    // one opens.
    QTest::qWait(1);
    a.screenGrab2();
    drag(a.f1, QPoint(100, 100), QPoint(150, 120));
    QCOMPARE(picture_count(*a.text_bottom->document()), 1);
    QCOMPARE(a.global_img, m_t->screen.picture.copy(100, 100, 50, 20));
    QCOMPARE(m_t->clipboard.pictures.back(), a.global_img);
    // Typing beside the picture keeps it.
    QTextCursor c(a.text_bottom->document());
    // Typing goes behind the picture; a cursor that selected it would replace it instead.
    c.movePosition(QTextCursor::End);
    a.text_bottom->setTextCursor(c);
    QTest::keyClicks(a.text_bottom, QStringLiteral("note"));
    QCOMPARE(picture_count(*a.text_bottom->document()), 1);
    // pane_content() leaves the picture out and closes the text with a line break.
    QCOMPARE(pane_content(*a.text_bottom->document()), QStringLiteral("note\n"));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(ScreenshotModeTest)
#include "test_screenshot_mode.moc"

/*
 * Runs a piece of work to its end under a wait cursor while the user's input is held back.
 * wait_cancellably() ties the cancel button to `stop`, starts a timer for the progress text, then
 * calls `work` with a WaitGate filtering the application's events. Timer ticks and queued input
 * are handled only while `work` runs an event loop. Stopping is a request: `stop` is called, but
 * the wait ends when `work` returns.
 */
#include "app/app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace kestrune {

namespace {

// Progress and the cancel button show only for a wait that takes longer than this.
constexpr int kProgressAfterMs = 1000;
constexpr int kProgressIntervalMs = 100;

// While the program waits (for the local engine or a web service), the windows keep being
// painted but take no input; Esc and the cancel button are let through, and stop the wait,
// and so does closing the main window.
class WaitGate final : public QObject {
  public:
    WaitGate(const std::function<void()>& stop, QWidget* root, QWidget* cancel_button)
        : m_stop(stop), m_root(root), m_cancel(cancel_button) {
        qApp->installEventFilter(this);
    }
    ~WaitGate() override { qApp->removeEventFilter(this); }
    WaitGate(const WaitGate&) = delete;
    WaitGate& operator=(const WaitGate&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    // Esc can repeat, and the button or a close may ask too, so `stop` must bear
                    // being called more than once.
                    m_stop();
                }
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return watched != m_cancel;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::InputMethod:
                return true;
            case QEvent::Close:
                if (watched == m_root) {
                    m_stop();
                }
                // The close event still reaches its window; for m_root it has also asked the wait
                // to stop.
                return false;
            default:
                return false;
        }
    }

  private:
    // A reference, not a copy: the function must outlive the gate, as the argument of
    // wait_cancellably() does.
    const std::function<void()>& m_stop;
    QWidget* m_root;
    QWidget* m_cancel;
};

}  // namespace

void App::wait_cancellably(const std::function<void()>& work, const std::function<void()>& stop,
                           const std::function<QString()>& progress_text) {
    const QMetaObject::Connection cancel =
        connect(ocr_cancel, &QPushButton::clicked, this, [&stop] { stop(); });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer progress;
    progress.setInterval(kProgressIntervalMs);
    connect(&progress, &QTimer::timeout, this, [&] {
        // A tick at 900 ms returns here, one at 1000 ms goes on, so a wait of 600 ms never shows
        // the button.
        if (elapsed.elapsed() < kProgressAfterMs) {
            return;
        }
        m_status_note_timer.stop();
        set_status_text(label_end2, progress_text());
        ocr_cancel->show();
    });
    progress.start();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        WaitGate gate(stop, root, ocr_cancel);
        m_waiting = true;
        // Declared after the gate and so destroyed before it: m_waiting is false again by the time
        // the filter is removed.
        const auto waited = qScopeGuard([this] { m_waiting = false; });
        work();
    }
    QGuiApplication::restoreOverrideCursor();
    progress.stop();
    // The lambda refers to the caller's `stop`, and the button outlives this call, so the
    // connection must not stay behind.
    disconnect(cancel);
    ocr_cancel->hide();
    restore_status_row();
}

}  // namespace kestrune

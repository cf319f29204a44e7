#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "app/tooltip.h"
#include "capture/selection_overlay.h"
#include "core/capture_rect.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace kestrune {

QRect App::monitor_for_overlay() const {
    // Keys: where the user looks, under the pointer; the toolbar: the main window's monitor.
    if (m_at_pointer) {
        if (const std::optional<QRect> under = m_ports.screen.monitor_under_pointer())
            return *under;
    }
    const QRect monitor = m_ports.screen.monitor_of(root);
    return monitor.isEmpty() ? QRect(QPoint(0, 0), m_ports.screen.size()) : monitor;
}

QImage App::screen_without_window(const QRect& monitor) {
    // An open tip is a window of its own and would stay on the screen, and in the grab.
    for (ToolTip* tip : tooltips) {
        tip->hideTip();
    }
    // Wayland compositors may not minimise at all (sway does not): there the window is taken
    // off the screen, or it would be in the picture and above the overlay.
    if (QGuiApplication::platformName() == QStringLiteral("wayland"))
        root->hide();
    else
        root->showMinimized();
    QString error;
    QImage screen = m_ports.screen.grab(root, monitor, &error);
    if (screen.isNull()) {
        restore_window();
        m_ports.messages.warning(root, QStringLiteral("截图失败"),
                                 QStringLiteral("无法读取屏幕内容：%1").arg(error));
    }
    return screen;
}

void App::restore_window() {
    root->showNormal();
    root->raise();
    root->activateWindow();
    root->setFocus(Qt::OtherFocusReason);
}

bool App::open_overlay(void (App::*release)(QPoint)) {
    if (f1) {
        return false;  // one overlay at a time
    }
    root_width_500();
    const QRect monitor = monitor_for_overlay();
    const QImage frozen = screen_without_window(monitor);
    if (frozen.isNull())
        return false;
    const bool wayland = QGuiApplication::platformName() == QStringLiteral("wayland");
    f1 = new SelectionOverlay(
        frozen, [this, release](QPoint p) { (this->*release)(p); }, [this] { closeDialog(); });
    m_overlay_monitor = monitor;
    f1->setGeometry(monitor);
    // A Wayland window cannot place itself; full-screen on its monitor is how it covers it.
    if (wayland) {
        f1->winId();
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry() == monitor)
                f1->windowHandle()->setScreen(screen);
        }
        f1->showFullScreen();
    } else
        f1->show();
    f1->raise();
    f1->activateWindow();
    return true;
}

void App::screenGrab2() {
    if (f1) {
        return;
    }
    // The pane is emptied only once the grab has worked, so a failed grab changes nothing;
    // the window is minimised by then, so the user sees the same order of events.
    if (open_overlay(&App::StopMove2)) {
        text_bottom->empty();
    }
}

QImage App::accepted_capture(QPoint release, QRect* region) {
    if (!f1) {
        return QImage();
    }
    const auto rect = capture_rect(f1->first(), release);
    if (!rect) {
        f1->delete_band();  // the overlay stays for another drag
        return QImage();
    }
    // On the desktop, so that the same place can be read again on the same monitor.
    if (region != nullptr)
        *region = rect->translated(m_overlay_monitor.topLeft());
    return f1->crop(*rect);
}

void App::StopMove2(QPoint release) {
    const QImage picture = accepted_capture(release);
    if (picture.isNull()) {
        return;
    }
    global_img = picture;
    img = picture;

    const QUrl name(QStringLiteral("kestrune-screenshot:%1").arg(++m_image_serial));
    text_bottom->document()->addResource(QTextDocument::ImageResource, name, img);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(img.width());
    format.setHeight(img.height());
    QTextCursor cursor(text_bottom->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);

    finish_capture();
    copytext(text_bottom);
}

void App::finish_capture() {
    if (f1) {
        f1->hide();
        f1->deleteLater();
        f1 = nullptr;
    }
    restore_window();
}

void App::closeDialog() {
    if (f1) {
        f1->hide();
        f1->deleteLater();
        f1 = nullptr;
    }
    root->showNormal();
}

}  // namespace kestrune

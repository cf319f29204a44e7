/*
 * Paints a frozen picture of the screen under a light tint and turns a left-button drag on it into
 * a rectangle. Press fixes the first corner, motion moves the opposite one, and release hands the
 * final point to the handler given at construction, which can read the first corner back and ask
 * for the crop. Painting and cropping scale widget coordinates to picture pixels by the same
 * ratio, so the crop matches what the user saw inside the band.
 */
#include "capture/selection_overlay.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace kestrune {

namespace {

// The look of the screen under a 60 % opaque overlay of the default light grey canvas.
const QColor kTint(217, 217, 217, 153);

}  // namespace

SelectionOverlay::SelectionOverlay(const QImage& frozen, ReleaseHandler on_release,
                                   std::function<void()> on_close)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::X11BypassWindowManagerHint),
      m_frozen(frozen),
      m_on_release(std::move(on_release)),
      m_on_close(std::move(on_close)) {
    setObjectName(QStringLiteral("f1"));
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent covers the whole exposed area itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setCursor(Qt::ArrowCursor);
    // The overlay binds no keys: a focused button would take Space and Return.
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QPushButton::clicked, this, [this] { m_on_close(); });
}

void SelectionOverlay::StartMove(QPoint pos) {
    first_x = pos.x();
    first_y = pos.y();
    // Both corners of a QRect built from two points belong to it, so a press at (10, 20) gives a
    // band of 2 by 2 pixels.
    m_band = QRect(QPoint(first_x, first_y), QPoint(first_x + 1, first_y + 1));
    // Repaints everything, since a band left from an earlier drag may lie anywhere.
    update();
}

void SelectionOverlay::OnMotion(QPoint pos) {
    if (!m_band) {
        return;
    }
    const QRect old = *m_band;
    // Dragging up or left puts the second corner before the first; normalized() turns that into a
    // rectangle of positive size.
    m_band = QRect(QPoint(first_x, first_y), pos).normalized();
    // The old band has to be dimmed again and the new one cleared, so both are repainted, with a
    // small margin.
    update(old.united(*m_band).adjusted(-2, -2, 2, 2));
}

void SelectionOverlay::delete_band() {
    if (m_band) {
        // update() merely schedules the repaint, so by the time it runs the band below is already
        // gone and the area is tinted again.
        update(m_band->adjusted(-2, -2, 2, 2));
    }
    m_band.reset();
}

QImage SelectionOverlay::crop(const QRect& rect) const {
    // The overlay covers the screen; map canvas pixels to the grabbed picture's pixels.
    const double sx = width() > 0 ? double(m_frozen.width()) / width() : 1.0;
    const double sy = height() > 0 ? double(m_frozen.height()) / height() : 1.0;
    // With a picture 3840 wide on an overlay 1920 wide, sx is 2, and a selection at x 100 of width
    // 50 copies 100 columns from 200.
    const QRect source(qRound(rect.x() * sx), qRound(rect.y() * sy), qRound(rect.width() * sx),
                       qRound(rect.height() * sy));
    return m_frozen.copy(source).convertToFormat(QImage::Format_RGB888);
}

void SelectionOverlay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    if (m_frozen.isNull()) {
        painter.fillRect(area, Qt::black);
    } else {
        const double sx = double(m_frozen.width()) / qMax(1, width());
        const double sy = double(m_frozen.height()) / qMax(1, height());
        painter.drawImage(
            area, m_frozen,
            QRectF(area.x() * sx, area.y() * sy, area.width() * sx, area.height() * sy));
    }
    if (m_band) {
        // Set after the picture is drawn and before the tint, so the band shows the picture
        // undimmed.
        painter.setClipRegion(QRegion(area).subtracted(QRegion(*m_band)));
    }
    painter.fillRect(area, kTint);
}

void SelectionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        StartMove(event->position().toPoint());
    }
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        OnMotion(clamped(event->position().toPoint()));
    }
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        // Cleared before the handler runs, because the handler may schedule the overlay's deletion
        // or leave it open for another drag.
        m_dragging = false;
        m_on_release(clamped(event->position().toPoint()));
    }
}

QPoint SelectionOverlay::clamped(QPoint pos) const {
    // The far edges are inclusive: a band up to width() covers the last column.
    return QPoint(qBound(0, pos.x(), width()), qBound(0, pos.y(), height()));
}

void SelectionOverlay::closeEvent(QCloseEvent* event) {
    // The program hides and deletes the overlay itself, with the main window restored.
    event->ignore();
    m_on_close();
}

void SelectionOverlay::resizeEvent(QResizeEvent*) {
    const QSize hint = m_close->sizeHint();
    // The button sits at the right edge, centred vertically: on a 1920 by 1080 overlay, a hint of
    // 80 by 30 puts it at (1840, 525).
    m_close->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(),
                         hint.height());
}

}  // namespace kestrune

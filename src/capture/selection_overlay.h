#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace kestrune {

// The full-screen selection overlay. It shows the screen as it was grabbed when the overlay
// opened, dimmed, with the rubber band as an undimmed hole; the capture crops that same
// frozen picture, so the overlay itself can never be in it.
class SelectionOverlay : public QWidget {
    Q_OBJECT
  public:
    using ReleaseHandler = std::function<void(QPoint release)>;

    SelectionOverlay(const QImage& frozen, ReleaseHandler on_release,
                     std::function<void()> on_close);

    // Press and drag handlers of the overlay, in its pixels.
    void StartMove(QPoint pos);
    void OnMotion(QPoint pos);
    // Takes the rubber band away.
    void delete_band();

    // The frozen screen inside `rect` (the overlay's pixels), one pixel per screen pixel, RGB.
    QImage crop(const QRect& rect) const;

    QPoint first() const { return QPoint(first_x, first_y); }
    std::optional<QRect> band() const { return m_band; }
    QPushButton* close_button() const { return m_close; }

    int first_x = 0;
    int first_y = 0;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    // A close by the window manager (or Alt+F4) acts as the close button does.
    void closeEvent(QCloseEvent* event) override;

  private:
    // A drag may end on another display, outside the overlay: the band stops at its edges.
    QPoint clamped(QPoint pos) const;

    QImage m_frozen;
    ReleaseHandler m_on_release;
    std::optional<QRect> m_band;
    QPushButton* m_close;
    std::function<void()> m_on_close;
    bool m_dragging = false;
};

}  // namespace kestrune

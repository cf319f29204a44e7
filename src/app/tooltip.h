#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class QEvent;

namespace kestrune {

// The tip of a toolbar button: a small borderless window with the button's text that opens
// as soon as the pointer enters the button and goes when it leaves, when the button is
// pressed or when another window becomes the active one. It does not open while a modal box
// or dialog of the program is up. No delay, no timer, and the place depends on the button
// only.
class ToolTip : public QObject {
    Q_OBJECT
  public:
    ToolTip(QWidget* widget, const QString& text, double points_to_pixels);

    void showTip(QEvent* event = nullptr);
    void hideTip(QEvent* event = nullptr);

    QWidget* const widget;
    const QString text;
    QPointer<QWidget> tw;  // the open tip window, or nothing

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    double m_points_to_pixels;
};

}  // namespace kestrune

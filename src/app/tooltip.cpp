#include "app/tooltip.h"

#include "core/geometry.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace kestrune {

namespace {
constexpr QPoint kTipOffset{25, 20};
}

ToolTip::ToolTip(QWidget* widget_, const QString& text_, double points_to_pixels)
    : QObject(widget_), widget(widget_), text(text_), m_points_to_pixels(points_to_pixels) {
    widget->installEventFilter(this);
}

void ToolTip::showTip(QEvent*) {
    hideTip();
    // The tip window stays above every other window, so while a box or dialog of the program
    // waits for an answer it would cover that box's text or buttons.
    if (QApplication::activeModalWidget()) {
        return;
    }
    // Leave normally reaches the old button before Enter reaches the new one; should the
    // order ever differ, the tips of the neighbours still close first.
    if (QWidget* row = widget->parentWidget()) {
        for (ToolTip* other : row->findChildren<ToolTip*>()) {
            if (other != this) {
                other->hideTip();
            }
        }
    }
    // A top-level window owned by the button (it goes when the button goes), placed by the
    // program: the tool-tip window type is neither decorated nor moved by the window manager.
    // It overlaps its own button, so it must let the pointer through: were it to take the
    // pointer, the button would get Leave (closing the tip) and Enter (opening it) in turn.
    auto* window =
        new QWidget(widget, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    window->setObjectName(QStringLiteral("tw"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* label = new QLabel(text, window);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(font_pixels(10, m_points_to_pixels));
    font.setWeight(QFont::Normal);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #ffffff; color: #000000; border: 1px solid #000000; "
        "padding: 0px 1px 0px 1px; }"));
    layout->addWidget(label);
    window->move(widget->mapToGlobal(QPoint(0, 0)) + kTipOffset);
    window->installEventFilter(this);
    // The button moves with its window, away from under the pointer.
    widget->window()->installEventFilter(this);
    window->show();
    tw = window;
}

void ToolTip::hideTip(QEvent*) {
    // The tip may be the very window an event is being delivered to (its own Leave): it goes
    // from the screen now and is deleted once that delivery is over.
    if (tw) {
        tw->hide();
        tw->deleteLater();
    }
    tw = nullptr;
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event) {
    // The tip overlaps its own button. Where the window system still hands the pointer to
    // the tip, the button gets Leave although the pointer has not left it; closing the tip
    // then would give the button Enter again, and so on for as long as the pointer rests.
    const auto pointer_on_button = [this] {
        return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
    };
    if (watched == widget) {
        if (event->type() == QEvent::Enter) {
            if (!tw) {
                showTip(event);
            }
        } else if (event->type() == QEvent::Hide || event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::WindowDeactivate ||
                   (event->type() == QEvent::Leave && !pointer_on_button())) {
            // A press starts what the button does, often a box or dialog that opens where the
            // tip stands; and once another window takes over from the button's window (that box
            // or dialog above all), the tip, always on top, would stay floating over it.
            hideTip(event);
        }
    } else if (watched == tw && event->type() == QEvent::Leave && !pointer_on_button()) {
        hideTip(event);
    } else if (tw && watched == widget->window() && event->type() == QEvent::Move &&
               !pointer_on_button()) {
        hideTip(event);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrune

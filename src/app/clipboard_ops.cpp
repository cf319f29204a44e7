/*
 * Carries text and pictures between a pane and the clipboard. When a pane's document holds a
 * picture, copying or cutting sends global_img, the current screenshot, rather than anything taken
 * from the pane; otherwise the text goes.
 */
#include "app/app.h"

#include "app/pane.h"
#include "app/ports.h"
#include "core/text_util.h"

#include <QMenu>

namespace kestrune {

bool App::screenshot_transfer() {
    // Either failure ends in the one warning below: a null image sets its reason here,
    // set_picture() gets the pointer for its own.
    QString error;
    if (global_img.isNull()) {
        error = QStringLiteral("没有截图");
    } else if (m_ports.clipboard.set_picture(global_img.convertToFormat(QImage::Format_RGB888),
                                             &error)) {
        return true;
    }
    m_ports.messages.warning(root, QStringLiteral("剪贴板"),
                             QStringLiteral("无法把截图放到剪贴板：%1").arg(error));
    return false;
}

void App::copytext(Pane* source) {
    if (has_picture(*source->document())) {
        screenshot_transfer();
        return;
    }
    QString error;
    // Works from the whole document, whatever is selected, unlike copy().
    if (!m_ports.clipboard.set_text(strip_unicode(pane_content(*source->document())), &error)) {
        show_status_note(QStringLiteral("无法把文字放到剪贴板：%1").arg(error));
    }
}

void App::cut(Pane* editor) {
    if (has_picture(*editor->document())) {
        // Emptied only after the transfer, so a failed one leaves the pane as it was.
        if (screenshot_transfer()) {
            editor->empty();
        }
        return;
    }
    editor->cut();
}

void App::copy(Pane* editor) {
    if (has_picture(*editor->document())) {
        screenshot_transfer();
        return;
    }
    editor->copy();
}

void App::paste(Pane* editor) {
    editor->paste();
}

void App::rightKey(QPoint global_pos, Pane* editor) {
    // Both panes share this menu, so it is refilled on each click: the old actions hold the pane
    // clicked before.
    rightmenubar->clear();
    rightmenubar->addAction(QStringLiteral("剪切"), this, [this, editor] { cut(editor); });
    rightmenubar->addAction(QStringLiteral("复制"), this, [this, editor] { copy(editor); });
    rightmenubar->addAction(QStringLiteral("粘贴"), this, [this, editor] { paste(editor); });
    // popup() returns at once and the chosen action runs later, hence the captures by value.
    rightmenubar->popup(global_pos);
}

}  // namespace kestrune

#include "app/pane.h"

#include "core/text_util.h"

#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace kestrune {

namespace {
constexpr int kDocumentMargin = 2;
}

Pane::Pane(int columns, int lines, const QFont& font, QWidget* parent)
    : QTextEdit(parent), m_columns(columns), m_lines(lines) {
    setFont(font);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Qt's own scrollbar menu ("Scroll here", …) is not part of the program.
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    document()->setDocumentMargin(kDocumentMargin);
    document()->setDefaultFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Pane::sizeHint() const {
    const QFontMetrics fm(font());
    const int frame = 2 * frameWidth();
    const int width = m_columns * fm.horizontalAdvance(QLatin1Char('0')) + 2 * kDocumentMargin +
                      frame + verticalScrollBar()->sizeHint().width();
    const int height = m_lines * fm.lineSpacing() + 2 * kDocumentMargin + frame;
    return QSize(width, height);
}

void Pane::empty() {
    // clear() also drops the document's resources, so a replaced screenshot does not linger
    // in memory; the layout settings are put back in case it reset them.
    const QFont pane_font = font();
    clear();
    document()->setDocumentMargin(kDocumentMargin);
    document()->setDefaultFont(pane_font);
    setCurrentCharFormat(QTextCharFormat());
}

bool Pane::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void Pane::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        return;
    }
    QTextCursor cursor = textCursor();
    // Typed-in formatting must not travel with the text (a paste beside the screenshot
    // would otherwise continue the picture's format).
    cursor.setCharFormat(QTextCharFormat());
    insert_pane_text(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* Pane::createMimeDataFromSelection() const {
    QString text = textCursor().selection().toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void Pane::dropEvent(QDropEvent* event) {
    // Moving a selection that holds the screenshot would delete the picture at the source
    // and insert only its text at the target; such a drag copies the text instead.
    if (event->dropAction() == Qt::MoveAction && event->source() != nullptr &&
        (event->source() == this || event->source() == viewport()) &&
        textCursor().selection().toRawText().contains(QChar::ObjectReplacementCharacter)) {
        event->setDropAction(Qt::CopyAction);
    }
    QTextEdit::dropEvent(event);
}

}  // namespace kestrune

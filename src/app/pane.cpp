#include "app/pane.h"

#include <QFontMetrics>
#include <QScrollBar>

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

}  // namespace kestrune

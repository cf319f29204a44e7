#include "app/pane.h"

#include "core/text_util.h"

#include <QDropEvent>
#include <QUrl>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>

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
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_swapping && m_kept_is_newer) {
            m_kept.reset();
            m_kept_is_newer = false;
        }
    });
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
    // Emptying an empty pane (a second overlay after a failed reading) keeps the step
    // that holds the user's text.
    if (!document()->isEmpty()) {
        m_kept.reset(document()->clone());
        m_kept_is_newer = false;
    } else if (m_kept_is_newer) {
        m_kept.reset();
        m_kept_is_newer = false;
    }
    clear_content();
}

void Pane::clear_content() {
    // clear() also drops the document's resources, so a replaced screenshot does not linger
    // in memory beyond the one kept step; the layout settings are put back in case it reset
    // them.
    const QFont pane_font = font();
    clear();
    document()->setDocumentMargin(kDocumentMargin);
    document()->setDefaultFont(pane_font);
    setCurrentCharFormat(QTextCharFormat());
}

void Pane::swap_kept() {
    std::unique_ptr<QTextDocument> held(document()->isEmpty() ? nullptr : document()->clone());
    const std::unique_ptr<QTextDocument> kept = std::move(m_kept);
    m_swapping = true;
    clear_content();
    if (kept) {
        // A clone carries the pictures' resources; the pane's document needs them under the
        // same names before the text that shows them comes back.
        for (QTextBlock block = kept->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat()) {
                    const QUrl name(format.toImageFormat().name());
                    document()->addResource(QTextDocument::ImageResource, name,
                                            kept->resource(QTextDocument::ImageResource, name));
                }
            }
        }
        QTextCursor cursor(document());
        cursor.insertFragment(QTextDocumentFragment(kept.get()));
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    m_swapping = false;
    m_kept = std::move(held);
    m_kept_is_newer = !m_kept_is_newer;
}

void Pane::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        const bool undo = event->matches(QKeySequence::Undo);
        // Undo brings back what an emptying took; redo takes it away again, as long as
        // nothing was typed in between (an edit after an undo ends the redo, as anywhere).
        if (undo ? (!m_kept_is_newer && m_kept) : m_kept_is_newer) {
            swap_kept();
        }
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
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

namespace {

bool carries_local_files(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void Pane::dragEnterEvent(QDragEnterEvent* event) {
    if (carries_local_files(event->mimeData())) {
        event->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void Pane::dragMoveEvent(QDragMoveEvent* event) {
    if (carries_local_files(event->mimeData())) {
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void Pane::dropEvent(QDropEvent* event) {
    if (carries_local_files(event->mimeData())) {
        event->ignore();
        return;
    }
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

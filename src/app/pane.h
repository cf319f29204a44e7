#pragma once

#include <QTextEdit>

#include <memory>

namespace kestrune {

// An editable text pane sized in characters of its fixed-width font; lines wrap at the
// right edge at any character, and the vertical scrollbar stands at the right edge.
class Pane : public QTextEdit {
    Q_OBJECT
  public:
    Pane(int columns, int lines, const QFont& font, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Empties the pane, text and pictures. What it held is kept as one step that Ctrl+Z
    // brings back (and Ctrl+Y takes away again): the program empties the pane on its own
    // (an import, the overlay), and text the user typed must not be gone for good.
    void empty();

  protected:
    // Paste and drop take the plain text of what they are given, never Markdown, HTML or a
    // picture: the only picture a pane may hold is the screenshot, put there by the program.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // A copied, cut or dragged selection is its plain text, without the screenshot's
    // object character and without HTML naming the document's picture resource.
    QMimeData* createMimeDataFromSelection() const override;
    // Files dragged from a file manager go on to the window, which imports them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void clear_content();
    // Puts the kept content in the pane and keeps what the pane held in its place.
    void swap_kept();

    int m_columns;
    int m_lines;
    // The pane has no undo history of its own; this is the one step it can take back.
    std::unique_ptr<QTextDocument> m_kept;
    bool m_kept_is_newer = false;
    bool m_swapping = false;
};

}  // namespace kestrune

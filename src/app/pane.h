#pragma once

#include <QTextEdit>

namespace kestrune {

// An editable text pane sized in characters of its fixed-width font; lines wrap at the
// right edge at any character, and the vertical scrollbar stands at the right edge.
class Pane : public QTextEdit {
    Q_OBJECT
  public:
    Pane(int columns, int lines, const QFont& font, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Empties the pane, text and pictures.
    void empty();

  private:
    int m_columns;
    int m_lines;
};

}  // namespace kestrune

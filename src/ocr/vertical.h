#pragma once

#include "ocr/line_finder.h"

#include <QImage>
#include <QString>

#include <vector>

namespace kestrune {

// Chinese and Japanese set in columns (a book, a classical text, a sign, a manga's balloon) stand
// upright one character below the other. The line reader reads rows: a column is cut into its
// characters, which are set side by side as a row of the same characters.

// The column in `box` of an RGB picture as such a row: its characters parted at the blank rows
// between them (parts of one character, as 三's strokes, kept together up to about a square),
// each set beside the last on the column's ground.
QImage column_as_row(const QImage& rgb, const QRect& box);

// The finder's boxes of a page of columns, the pieces of each column joined.
std::vector<TextBox> joined_columns(std::vector<TextBox> pieces);

// The columns of a page of vertical text in reading order: right to left, and where columns
// stand in bands one above the other (a page's header, balloons), the upper band first.
std::vector<TextBox> columns_in_reading_order(std::vector<TextBox> columns);

// The rows made of the columns, one below the other on a page of their own, which the engine
// reads as it reads any other.
// `placed`, when given, receives each row's place on it.
QImage page_of_rows(const std::vector<QImage>& rows, std::vector<QRect>* placed = nullptr);

// A column's text as the readers give its row: the long-vowel mark, a vertical bar in a column,
// comes back as one ("メ|ル" is "メール").
QString with_long_vowel_marks(const QString& text);

}  // namespace kestrune

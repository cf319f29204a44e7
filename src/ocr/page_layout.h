#pragma once

#include <QRect>
#include <QString>

#include <utility>
#include <vector>

namespace kestrune {

// A character that was read, and the middle of its ink across the picture, in its pixels.
struct PlacedChar {
    QString text;
    double x = 0;
    float score = 0;  // the reader's, 0 to 1
};

// What was read in one box of the picture.
struct ReadBox {
    QRect rect;
    QString text;                   // the line as read, with spaces from its blanks
    std::vector<PlacedChar> chars;  // the same characters placed, spaces left out; may be empty
    // The runs of blank columns between the characters' ink, [from, to) across the picture.
    std::vector<std::pair<double, double>> blanks;
};

// The text of a picture as it was laid out, each line followed by a line feed:
// - a blank band that runs through the whole height of a block of lines parts it into
//   columns, read one after the other, the left one first (windows side by side, an article's
//   columns);
// - boxes aligned in such columns over at least three rows are a table: a row a line, its
//   cells separated by one tab;
// - a block in a fixed-width font keeps its indentation and its spacing, one space for each
//   character width of blank;
// - anything else is lines top to bottom, their parts joined as `join_parts` does.
QString arrange_text(const std::vector<ReadBox>& boxes);

}  // namespace kestrune

#pragma once

#include "ocr/page_layout.h"

#include <QStringList>

#include <vector>

namespace kestrune {

// The width of one character of a fixed-width font that the boxes are written in, or 0 when
// their characters are not spaced evenly enough for one.
double fixed_pitch(const std::vector<const ReadBox*>& boxes);

// A row of a fixed-width block: its characters, and the runs of blank columns between their
// ink across the picture.
struct FixedRow {
    std::vector<PlacedChar> chars;
    std::vector<std::pair<double, double>> blanks;
};

// The rows of a block in a fixed-width font of `pitch` as lines of text: each indented by its
// start in character widths from the block's leftmost, one space for each character width of
// blank, with the marks code is written with. A cell between two characters that holds ink
// the reader gave nothing for is an underscore: the reader passes over a run of them, which
// a fixed-width font draws as one unbroken line.
QStringList fixed_width_lines(std::vector<FixedRow> rows, double pitch);

}  // namespace kestrune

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

// The lines of a fixed-width block of `pitch` whose rows of boxes are given top to bottom, as
// fixed_width_lines makes them, with its blank lines kept: rows further apart than the block's
// usual line spacing have as many empty lines between them as would fit.
QStringList fixed_width_block(const std::vector<std::vector<const ReadBox*>>& rows, double pitch);

}  // namespace kestrune

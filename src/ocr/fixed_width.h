#pragma once

#include "ocr/page_layout.h"

#include <QStringList>

#include <vector>

namespace kestrune {

// The width of one character of a fixed-width font that the boxes are written in, or 0 when
// their characters are not spaced evenly enough for one.
double fixed_pitch(const std::vector<const ReadBox*>& boxes);

// The rows of a block in a fixed-width font of `pitch` as lines of text: each indented by its
// start in character widths from the block's leftmost, one space for each character width of
// blank, with the marks code is written with.
QStringList fixed_width_lines(std::vector<std::vector<PlacedChar>> rows, double pitch);

}  // namespace kestrune

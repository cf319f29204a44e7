#pragma once

#include "ocr/line_finder.h"

#include <QImage>

#include <optional>
#include <vector>

class QString;

namespace kestrune {

class OnnxModel;

// The angle in degrees (as TextBox::angle) at which the lines of a picture run, from the
// finder's regions: the median angle of the lines long enough to tell, weighed by their
// length, when most of them agree with it; 0 when they run level or point different ways (a
// rotated label in an upright form). Near 90 for a picture turned by a quarter, whichever
// way: which way up the lines then stand is the direction model's to say.
double text_angle(const std::vector<TextBox>& boxes);

// `rgb` turned by `degrees` about its middle (clockwise on the screen for positive ones), on a
// picture large enough to hold it all; the corners it leaves are the ground along its edges.
// Quarter turns move pixels without resampling.
QImage turned(const QImage& rgb, double degrees);

// The lines of `boxes` that run apart from the level ones around them (a label set at a slant
// in a form, a line on its side along a table's edge), to be read cut out straightened on
// their own. A lone mark (a brace, a bar) is as long and narrow as a line on its side, but
// thinner than the level lines are high: it stays.
std::vector<bool> running_apart(const std::vector<TextBox>& boxes);

// The line of `box` cut out of `rgb` and turned level by its angle. One that ran on its side
// then stands either way up, which upside_down tells.
QImage straightened_line(const QImage& rgb, const TextBox& box);

// `boxes` of a picture of `size` as they lie on it turned by a half.
std::vector<TextBox> turned_by_half(std::vector<TextBox> boxes, QSize size);

// Whether the lines in `boxes` of `rgb` stand upside down, by the votes of the direction model
// (PP-OCR's text-direction classifier: 0 or 180 degrees) over the longest lines, each weighed
// by its length and the model's certainty; nothing, with `error` set, when the model fails.
std::optional<bool> upside_down(OnnxModel& model, const QImage& rgb,
                                const std::vector<TextBox>& boxes, QString* error);

}  // namespace kestrune

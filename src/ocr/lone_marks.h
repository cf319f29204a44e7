#pragma once

#include "ocr/line_finder.h"

#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QImage;

namespace kestrune {

// The finder may pass over a line that holds nothing but a brace or bracket (the end of a
// block of code): places on an RGB picture (engine_rgb) where ink as high as the lines of
// `boxes` stands outside every box, narrow enough to be a mark or two, each as a box to read.
// At most `limit` of them, the first from the top.
std::vector<QRect> unboxed_marks(const QImage& rgb, const std::vector<TextBox>& boxes,
                                 size_t limit = 64);

// Whether what was read in such a place is one of those marks (with a semicolon or comma
// after it), and not a drawn control or a piece of a picture.
bool is_lone_mark_text(const QString& text);

// Some monospace fonts draw a small brace as a straight bar whose middle stands out by a pixel
// or two, and the reader takes it for a bracket: `text` read in `box` of an RGB picture, with
// a lone bracket ([ ] or their full-width forms) made a brace where the ink's side facing away
// from the text has such a point in its middle. Any other text comes back as it is.
// `ink`, when given, receives the columns of the picture the mark's ink spans, first and last,
// when it is a bracket: they place it better than the reader's steps do.
QString brace_by_shape(const QImage& rgb, const QRect& box, const QString& text,
                       std::pair<int, int>* ink = nullptr);

}  // namespace kestrune

#pragma once

#include "ocr/line_reader.h"

#include <QRect>

#include <vector>

class QImage;

namespace kestrune {

// The reader gives a superscript two or three (x², m³) as a digit on the line. Where the
// picture shows the digit raised off the baseline of the letter, digit or bracket before it,
// it becomes ² or ³. `chars` are the characters read in `box` of an RGB picture (engine_rgb),
// placed at `scale` picture pixels per pixel of the line as the reader saw it.
void raise_superscripts(const QImage& rgb, const QRect& box, double scale,
                        std::vector<DecodedChar>& chars);

}  // namespace kestrune

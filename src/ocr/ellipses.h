#pragma once

#include "ocr/line_reader.h"

#include <QRect>

#include <vector>

class QImage;

namespace kestrune {

// Chinese faces draw an ellipsis as three dots at the middle of the line, and the reader gives
// it as a run of marks (".·", "..", "·.·") or drops it. Where the picture shows a row of such
// dots right after a Chinese character, they are one … for each three dots. Full stops in a row
// on the baseline ("另存为(A)...", "Loading...") are as many as the picture shows, where the
// reader gave a run of them that it miscounted, and a sentence's full stop it left out after a
// word comes back. `chars` are the characters read in `box` of an
// RGB picture (engine_rgb), placed at `scale` picture pixels per pixel of the line as read.
void mend_ellipses(const QImage& rgb, const QRect& box, double scale,
                   std::vector<DecodedChar>& chars);

}  // namespace kestrune

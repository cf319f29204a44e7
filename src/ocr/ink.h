#pragma once

#include <opencv2/core.hpp>

class QImage;

namespace kestrune {

// Ink differs this much in grey from the ground, the picture's commonest grey.
inline constexpr int kInkContrast = 80;

// The pixels of an RGB picture that differ in grey from its ground by more than `contrast`,
// as 255.
cv::Mat ink_of(const QImage& rgb, int contrast);
// The same for a line of text, whose ink differs from its ground by more than `contrast` or by
// more than half its own strongest difference, whichever is less: a light grey text's.
cv::Mat line_ink_of(const QImage& rgb, int contrast);

}  // namespace kestrune

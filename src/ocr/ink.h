#pragma once

#include <opencv2/core.hpp>

class QImage;

namespace kestrune {

// Ink differs this much in grey from the ground, the picture's commonest grey.
inline constexpr int kInkContrast = 80;

// The pixels of an RGB picture that differ in grey from its ground by more than `contrast`,
// as 255.
cv::Mat ink_of(const QImage& rgb, int contrast);

}  // namespace kestrune

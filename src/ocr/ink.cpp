/*
 * Turns a picture into a mask of its text: the grey difference from the commonest grey, then a
 * threshold, so that dark text on light ground and light text on dark both come out as 255.
 */
#include "ocr/ink.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace kestrune {

namespace {

// Counts every second pixel of every second row, which is enough to find the ground; on a tie the
// darker grey wins.
int commonest_grey(const cv::Mat& grey) {
    std::array<int, 256> counts{};
    for (int y = 0; y < grey.rows; y += 2) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; x += 2)
            ++counts[row[x]];
    }
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

cv::Mat difference_from_ground(const QImage& rgb) {
    const QImage image = rgb.convertToFormat(QImage::Format_RGB888);
    // Borrows the pixels of `image` without a copy, so `image` must outlive it.
    const cv::Mat colour(image.height(), image.width(), CV_8UC3,
                         const_cast<uchar*>(image.constBits()), size_t(image.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
    cv::Mat difference;
    cv::absdiff(grey, cv::Scalar(commonest_grey(grey)), difference);
    return difference;
}

}  // namespace

cv::Mat ink_of(const QImage& rgb, int contrast) {
    cv::Mat ink = difference_from_ground(rgb);
    cv::threshold(ink, ink, contrast, 255, cv::THRESH_BINARY);
    return ink;
}

cv::Mat line_ink_of(const QImage& rgb, int contrast) {
    cv::Mat ink = difference_from_ground(rgb);
    double strongest = 0;
    cv::minMaxLoc(ink, nullptr, &strongest);
    // A strongest difference of 60 lowers a contrast of 80 to 30; an even picture gives 0 and, the
    // test being strict, no ink.
    cv::threshold(ink, ink, std::min(double(contrast), strongest / 2), 255, cv::THRESH_BINARY);
    return ink;
}

}  // namespace kestrune

#include "ocr/line_finder.h"

#include "ocr/onnx_runtime.h"
#include "ocr/picture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// The finder sees the picture in sides that are multiples of this.
constexpr int kDetectionStride = 32;
// Larger pictures are reduced to this side: a full screen costs seconds beyond it.
constexpr int kDetectionMaxSide = 1920;
// A margin of the picture's own edge, so text the selection cut close is still found.
constexpr int kDetectionMargin = 32;
// Pixels with a text score above this are text.
constexpr float kTextThreshold = 0.3F;
// A region whose mean score stays below this is noise.
constexpr float kBoxThreshold = 0.5F;
// The finder marks the core of a line; it is grown by this much of its area over its
// perimeter to cover the whole characters.
constexpr double kUnclipRatio = 1.5;

int round_to_stride(double side) {
    return std::max(kDetectionStride, int(std::lround(side / kDetectionStride)) * kDetectionStride);
}

const InputNorm kDetectionNorm{{0.485F, 0.456F, 0.406F}, {0.229F, 0.224F, 0.225F}};

}  // namespace

QSize detection_size(QSize framed) {
    double scale = 1.0;
    const int longest = std::max(framed.width(), framed.height());
    if (longest > kDetectionMaxSide)
        scale = double(kDetectionMaxSide) / longest;
    return {round_to_stride(framed.width() * scale), round_to_stride(framed.height() * scale)};
}

std::vector<TextBox> boxes_from_scores(const float* scores, QSize map, QSize framed, int margin,
                                       QSize picture) {
    const int w = map.width();
    const int h = map.height();
    const cv::Mat score_map(h, w, CV_32F, const_cast<float*>(scores));
    const cv::Mat mask = score_map > kTextThreshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double sx = double(w) / framed.width();
    const double sy = double(h) / framed.height();
    const QRect bounds(QPoint(0, 0), picture);
    std::vector<TextBox> boxes;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        if (std::min(r.width, r.height) < 2)
            continue;
        cv::Mat region_mask = cv::Mat::zeros(r.height, r.width, CV_8U);
        std::vector<std::vector<cv::Point>> shifted{contour};
        for (cv::Point& p : shifted[0])
            p -= r.tl();
        cv::fillPoly(region_mask, shifted, cv::Scalar(1));
        const float score = float(cv::mean(score_map(r), region_mask)[0]);
        if (score < kBoxThreshold)
            continue;
        const double area = std::max(1.0, cv::contourArea(contour));
        const double perimeter = std::max(1.0, cv::arcLength(contour, true));
        const double grow = area * kUnclipRatio / perimeter;
        const double left = (r.x - grow) / sx - margin;
        const double top = (r.y - grow) / sy - margin;
        const double right = (r.x + r.width + grow) / sx - margin;
        const double bottom = (r.y + r.height + grow) / sy - margin;
        const QRect box = QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
                                QPoint(int(std::ceil(right)) - 1, int(std::ceil(bottom)) - 1))
                              .intersected(bounds);
        if (box.width() < 3 || box.height() < 3)
            continue;
        boxes.push_back({box, score});
    }
    return boxes;
}

std::vector<TextBox> find_lines(OnnxModel& model, const QImage& rgb, QString* error) {
    const QImage framed = with_margin(rgb, kDetectionMargin);
    const QSize size = detection_size(framed.size());
    Tensor output;
    if (!model.run(picture_tensor(framed, size, kDetectionNorm), &output, error))
        return {};
    if (output.shape.size() != 4 || output.shape[2] != size.height() ||
        output.shape[3] != size.width()) {
        *error = QStringLiteral("unexpected detection output");
        return {};
    }
    return boxes_from_scores(output.data.data(), size, framed.size(), kDetectionMargin, rgb.size());
}

}  // namespace kestrune

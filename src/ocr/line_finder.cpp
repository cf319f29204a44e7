#include "ocr/line_finder.h"

#include "ocr/onnx_runtime.h"
#include "ocr/parallel.h"
#include "ocr/picture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kestrune {

namespace {

// The finder sees the picture in sides that are multiples of this.
constexpr int kDetectionStride = 32;
// The most pixels one run of the finder sees: its memory and time grow with them, and a
// whole 4K screen at once would take gigabytes. Larger pictures are seen in tiles.
constexpr qint64 kDetectionBudget = 1024 * 1024;
// Tiles are at most this high (and as wide as the budget allows), and overlap by this much,
// more than a line of text is high, so that every line lies whole in the tile whose core
// holds its middle.
constexpr int kTileSide = 1024;
constexpr int kTileOverlap = 128;
// A margin of the picture's own edge, so text the selection cut close is still found.
constexpr int kDetectionMargin = 32;
// Text whose lines are higher than this (a photo, a slide) is found on the picture reduced
// toward kLargeTextTarget: the finder knows text of screen sizes best, and a line higher
// than a tile's overlap could be cut.
constexpr int kLargeText = 64;
constexpr int kLargeTextTarget = 32;
// Pixels with a text score above this are text.
constexpr float kTextThreshold = 0.3F;
// A region whose mean score stays below this is noise.
constexpr float kBoxThreshold = 0.5F;
// The finder marks the core of a line; it is grown by this much of its area over its
// perimeter to cover the whole characters.
constexpr double kUnclipRatio = 1.5;

int round_up_to_stride(int side) {
    return std::max(kDetectionStride,
                    (side + kDetectionStride - 1) / kDetectionStride * kDetectionStride);
}

const InputNorm kDetectionNorm{{0.485F, 0.456F, 0.406F}, {0.229F, 0.224F, 0.225F}};

// Splits [0, length) into parts of at most `most` that overlap by `overlap` or a little more
// (the last part ends at `length`); each with its core, the parts' cores cutting
// [0, length) in order.
std::vector<std::pair<QPair<int, int>, QPair<int, int>>> spans(int length, int most, int overlap) {
    std::vector<std::pair<QPair<int, int>, QPair<int, int>>> out;
    if (length <= most) {
        out.push_back({{0, length}, {0, length}});
        return out;
    }
    // As few parts as cover the length with that overlap, all of one size.
    const int count = 1 + (length - most + (most - overlap) - 1) / (most - overlap);
    const int part = (length + (count - 1) * overlap + count - 1) / count;
    int core_from = 0;
    for (int i = 0; i < count; ++i) {
        const int from = i * (part - overlap);
        const int to = i + 1 == count ? length : from + part;
        // The core ends halfway through the overlap with the next part.
        const int core_to = i + 1 == count ? length : to - overlap / 2;
        out.push_back({{from, to}, {core_from, core_to}});
        core_from = core_to;
    }
    return out;
}

// One run of the finder on `part` of `seen` (the framed picture as the finder sees it, at
// `scale` of the picture), its boxes mapped back to the picture.
bool detect_part(OnnxModel& model, const QImage& seen, const QRect& part, double scale,
                 const QRect& bounds, std::vector<TextBox>* boxes, QString* error) {
    // The part at its own size, its right and bottom edges repeated up to the stride: scaled
    // instead, small text would change size by up to a fifth.
    const QSize size = detection_size(part.size());
    const QImage padded = with_margin(seen.copy(part), 0, size);
    Tensor output;
    if (!model.run(picture_tensor(padded, size, kDetectionNorm), &output, error))
        return false;
    if (output.shape.size() != 4 || output.shape[2] != size.height() ||
        output.shape[3] != size.width()) {
        *error = QStringLiteral("unexpected detection output");
        return false;
    }
    const QRectF region(part.x() / scale - kDetectionMargin, part.y() / scale - kDetectionMargin,
                        size.width() / scale, size.height() / scale);
    *boxes = boxes_from_scores(output.data.data(), size, region, bounds);
    return true;
}

}  // namespace

QSize detection_size(QSize size) {
    return {round_up_to_stride(size.width()), round_up_to_stride(size.height())};
}

std::vector<DetectionTile> detection_tiles(QSize size) {
    const int height = std::min(size.height(), kTileSide);
    const int width = int(std::min<qint64>(
        size.width(), std::max<qint64>(kTileSide, kDetectionBudget / std::max(height, 1))));
    std::vector<DetectionTile> tiles;
    for (const auto& [rows, row_core] : spans(size.height(), height, kTileOverlap)) {
        for (const auto& [columns, column_core] : spans(size.width(), width, kTileOverlap)) {
            tiles.push_back({QRect(QPoint(columns.first, rows.first),
                                   QPoint(columns.second - 1, rows.second - 1)),
                             QRect(QPoint(column_core.first, row_core.first),
                                   QPoint(column_core.second - 1, row_core.second - 1))});
        }
    }
    return tiles;
}

std::vector<TextBox> boxes_from_scores(const float* scores, QSize map, const QRectF& region,
                                       const QRect& bounds) {
    const int w = map.width();
    const int h = map.height();
    const cv::Mat score_map(h, w, CV_32F, const_cast<float*>(scores));
    const cv::Mat mask = score_map > kTextThreshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double sx = double(w) / region.width();
    const double sy = double(h) / region.height();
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
        const double left = (r.x - grow) / sx + region.x();
        const double top = (r.y - grow) / sy + region.y();
        const double right = (r.x + r.width + grow) / sx + region.x();
        const double bottom = (r.y + r.height + grow) / sy + region.y();
        const QRect box = QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
                                QPoint(int(std::ceil(right)) - 1, int(std::ceil(bottom)) - 1))
                              .intersected(bounds);
        if (box.width() < 3 || box.height() < 3)
            continue;
        // The turn of the region, in the picture's proportions (the map's may differ a little).
        cv::Point2f corners[4];
        cv::minAreaRect(contour).points(corners);
        const cv::Point2f edges[2] = {corners[1] - corners[0], corners[2] - corners[1]};
        const auto length = [&](const cv::Point2f& e) { return std::hypot(e.x / sx, e.y / sy); };
        const bool first_longer = length(edges[0]) >= length(edges[1]);
        const cv::Point2f along = first_longer ? edges[0] : edges[1];
        const double across = std::max(1e-3, length(first_longer ? edges[1] : edges[0]));
        double angle = std::atan2(along.y / sy, along.x / sx) * 180.0 / std::numbers::pi;
        if (angle <= -90.0)
            angle += 180.0;
        else if (angle > 90.0)
            angle -= 180.0;
        const double long_side = length(along);
        boxes.push_back({box, score, float(angle), float(long_side / across),
                         float(long_side + 2.0 * grow / sx), float(across + 2.0 * grow / sy)});
    }
    return boxes;
}

std::vector<TextBox> find_lines(OnnxModel& model, const QImage& rgb, unsigned threads,
                                QString* error) {
    const QImage framed = with_margin(rgb, kDetectionMargin);
    const QRect bounds = rgb.rect();
    const auto area = qint64(framed.width()) * framed.height();
    double scale = 1.0;
    QImage seen = framed;
    if (area > kDetectionBudget) {
        // A first look over the whole picture reduced to one run: text found there whose lines
        // are high at full size is read at a size the finder knows.
        const double low = std::sqrt(double(kDetectionBudget) / double(area));
        const QImage reduced =
            framed.scaled(framed.size() * low, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::vector<TextBox> glance;
        if (!detect_part(model, reduced, reduced.rect(), double(reduced.width()) / framed.width(),
                         bounds, &glance, error))
            return {};
        if (!glance.empty()) {
            std::vector<int> heights;
            for (const TextBox& box : glance)
                heights.push_back(box.rect.height());
            std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
            const int line = heights[heights.size() / 2];
            if (line > kLargeText) {
                if (double(kLargeTextTarget) / line <= low)
                    return glance;
                scale = double(kLargeTextTarget) / line;
                seen = framed.scaled(framed.size() * scale, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            }
        }
    }
    const double sx = double(seen.width()) / framed.width();
    // The tiles are seen on several threads; each keeps the lines whose middles lie in its
    // core, where they lie whole.
    const std::vector<DetectionTile> tiles = detection_tiles(seen.size());
    std::vector<std::vector<TextBox>> found(tiles.size());
    std::mutex failure_mutex;
    QString failure;
    for_each_index(tiles.size(), threads, [&](size_t i) {
        const DetectionTile& tile = tiles[i];
        std::vector<TextBox> all;
        QString why;
        if (!detect_part(model, seen, tile.rect, sx, bounds, &all, &why)) {
            const std::lock_guard lock(failure_mutex);
            failure = why;
            return false;
        }
        const QRectF core(tile.core.x() / sx - kDetectionMargin,
                          tile.core.y() / sx - kDetectionMargin, tile.core.width() / sx,
                          tile.core.height() / sx);
        for (const TextBox& box : all) {
            if (core.contains(QRectF(box.rect).center()))
                found[i].push_back(box);
        }
        return true;
    });
    if (!failure.isEmpty()) {
        *error = failure;
        return {};
    }
    std::vector<TextBox> boxes;
    for (std::vector<TextBox>& part : found)
        boxes.insert(boxes.end(), part.begin(), part.end());
    return boxes;
}

}  // namespace kestrune

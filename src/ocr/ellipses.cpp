#include "ocr/ellipses.h"

#include "ocr/ink.h"
#include "ocr/layout.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Of the height of the Chinese character's ink before them: a dot is no wider and no taller
// than this, its middle stands between these two heights, the first is at most this far from
// the character's cell, and the next at most this far from the one before.
constexpr double kDotSize = 0.3;
constexpr double kMiddleFrom = 0.3;
constexpr double kMiddleTo = 0.7;
constexpr double kFirstDotWithin = 0.6;
constexpr double kNextDotWithin = 0.6;
constexpr double kOwnCell = 0.6;
constexpr int kDotsOfEllipsis = 3;
// The ink shows it: more sure than the reader's marks were.
constexpr float kDrawnScore = 0.99F;

bool is_dot_mark(const QString& text) {
    static const QStringList marks{QStringLiteral("."), QStringLiteral("·"),  QStringLiteral("…"),
                                   QStringLiteral("‥"), QStringLiteral("・"), QStringLiteral("-")};
    return marks.contains(text);
}

struct Blob {
    int left;
    int top;
    int width;
    int height;
};

}  // namespace

void mend_ellipses(const QImage& rgb, const QRect& box, double scale,
                   std::vector<DecodedChar>& chars) {
    const QRect area = box.intersected(rgb.rect());
    if (area.isEmpty() || chars.empty())
        return;
    std::vector<Blob> blobs;
    bool found = false;
    const auto find_blobs = [&] {
        found = true;
        const cv::Mat ink = ink_of(rgb.copy(area), kInkContrast);
        cv::Mat labels;
        cv::Mat stats;
        cv::Mat centroids;
        const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
        for (int i = 1; i < count; ++i)
            blobs.push_back({stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                             stats.at<int>(i, cv::CC_STAT_WIDTH),
                             stats.at<int>(i, cv::CC_STAT_HEIGHT)});
        std::sort(blobs.begin(), blobs.end(),
                  [](const Blob& a, const Blob& b) { return a.left < b.left; });
    };
    // In the area's pixels.
    const auto middle = [&](const DecodedChar& c) {
        return box.left() - area.left() + (c.first + c.last + 1) * scale / 2;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!is_han_char(chars[i].text))
            continue;
        size_t end = i + 1;
        while (end < chars.size() && is_dot_mark(chars[end].text))
            ++end;
        if (!found)
            find_blobs();
        // The character's ink: what crosses the column through its middle.
        const double x = middle(chars[i]);
        int top = area.height();
        int bottom = -1;
        for (const Blob& b : blobs) {
            if (b.left <= x && b.left + b.width > x) {
                top = std::min(top, b.top);
                bottom = std::max(bottom, b.top + b.height - 1);
            }
        }
        const int em = bottom - top + 1;
        if (em < 6)
            continue;
        const double limit =
            end < chars.size() ? middle(chars[end]) - 0.3 * em : double(area.width());
        int dots = 0;
        double from = 0;
        double right = x + 0.5 * em;  // the cell's edge, then the last dot's
        for (const Blob& b : blobs) {
            if (b.left <= x + 0.4 * em)
                continue;
            if (b.left + b.width > limit ||
                b.left - right > (dots == 0 ? kFirstDotWithin : kNextDotWithin) * em)
                break;
            const double centre = b.top + b.height / 2.0 - top;
            const bool dot = b.width <= kDotSize * em && b.height <= kDotSize * em &&
                             centre >= kMiddleFrom * em && centre <= kMiddleTo * em;
            // Before the first dot, ink within the character's cell is its own stroke (the
            // dot of 试).
            if (!dot && dots == 0 && b.left < x + kOwnCell * em)
                continue;
            if (!dot)
                break;
            if (dots == 0)
                from = b.left;
            ++dots;
            right = b.left + b.width;
        }
        // One dot is a middle dot between two names (艾萨克·牛顿), no ellipsis.
        if (dots < 2)
            continue;
        const int ellipses = std::max(1, int(std::lround(double(dots) / kDotsOfEllipsis)));
        // Placed over the dots, in steps of the line as read.
        const double to_step = 1.0 / scale;
        const double offset = area.left() - box.left();
        const double each = (right - from) / ellipses;
        std::vector<DecodedChar> mended;
        for (int k = 0; k < ellipses; ++k) {
            const double a = offset + from + k * each;
            mended.push_back({QStringLiteral("…"), int(std::floor(a * to_step)),
                              int(std::ceil((a + each) * to_step)) - 1, kDrawnScore});
        }
        chars.erase(chars.begin() + qsizetype(i + 1), chars.begin() + qsizetype(end));
        chars.insert(chars.begin() + qsizetype(i + 1), mended.begin(), mended.end());
        i += mended.size();
    }
}

}  // namespace kestrune

/*
 * Finds marks standing alone by clearing the ink the line boxes cover and sifting the connected
 * ink left over by size, and tells a brace from a bracket by the outline of one mark. Both picture
 * functions label the mask from ink_of with diagonal contact counted as touching. The text test
 * needs no picture. Where nothing can be told, the result is an empty list or the text unchanged.
 */
#include "ocr/lone_marks.h"

#include "ocr/ink.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace kestrune {

std::vector<QRect> unboxed_marks(const QImage& rgb, const std::vector<TextBox>& boxes,
                                 size_t limit) {
    if (boxes.empty() || rgb.isNull())
        return {};
    std::vector<int> heights;
    for (const TextBox& box : boxes)
        heights.push_back(box.rect.height());
    // The median keeps one tall heading from setting the scale: heights of 20, 22, 24 and 60 give
    // 24.
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int height = heights[heights.size() / 2];
    if (height < 8)
        return {};

    cv::Mat ink = ink_of(rgb, kInkContrast);
    // What the boxes hold, and a little around them, is read already.
    const QRect whole(0, 0, ink.cols, ink.rows);
    for (const TextBox& box : boxes) {
        const int m = height / 4;
        // Clipped first, since OpenCV throws on a region reaching outside the matrix. The region
        // shares the matrix's pixels, so setting it to 0 clears `ink` itself.
        const QRect around = box.rect.adjusted(-m, -m, m, m).intersected(whole);
        if (!around.isEmpty())
            ink(cv::Rect(around.x(), around.y(), around.width(), around.height())).setTo(0);
    }
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
    std::vector<QRect> marks;
    for (int i = 1; i < count; ++i) {
        // At a height of 24, ink 12 to 28 pixels tall passes, if no wider than half its own
        // height.
        const QRect blob(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        // A brace or bracket stands about as high as the lines' boxes, and is narrow.
        if (blob.height() < height / 2 || blob.height() > height * 6 / 5 ||
            blob.width() * 2 > blob.height())
            continue;
        marks.push_back(blob);
    }
    // Merging compares a mark with the last group alone, and the limit cuts from the end, so both
    // rely on this order.
    std::sort(marks.begin(), marks.end(), [](const QRect& a, const QRect& b) {
        return a.top() < b.top() || (a.top() == b.top() && a.left() < b.left());
    });
    // Marks side by side ("})") are one place to read.
    std::vector<QRect> merged;
    for (const QRect& mark : marks) {
        if (!merged.empty()) {
            QRect& last = merged.back();
            const bool same_line = std::abs(mark.center().y() - last.center().y()) < height / 3;
            // At a height of 24, a mark to the right joins across at most 10 blank columns, while
            // the group stays within 72.
            if (same_line && mark.left() - last.right() < height / 2 &&
                mark.right() - last.left() < height * 3) {
                last = last.united(mark);
                continue;
            }
        }
        merged.push_back(mark);
    }
    if (merged.size() > limit)
        merged.resize(limit);
    // Boxed as the finder boxes a line: its height, and room on either side for what follows
    // the mark closely (a semicolon too small to be found alone).
    std::vector<QRect> places;
    // At a height of 24, a mark 6 wide gets a place 30 wide, less where the picture ends.
    for (const QRect& mark : merged) {
        places.push_back(QRect(mark.left() - height / 2, mark.center().y() - height / 2,
                               mark.width() + height, height)
                             .intersected(rgb.rect()));
    }
    return places;
}

bool is_lone_mark_text(const QString& text) {
    static const QString brackets = QStringLiteral("{}[]()（）");
    static const QString after = QStringLiteral(";,；，");
    const QString bare = QString(text).remove(QLatin1Char(' '));
    if (bare.isEmpty() || bare.size() > 4)
        return false;
    // A semicolon alone fails the second test; "} ;" passes, its space removed above.
    return std::all_of(bare.begin(), bare.end(),
                       [](QChar c) { return brackets.contains(c) || after.contains(c); }) &&
           std::any_of(bare.begin(), bare.end(), [](QChar c) { return brackets.contains(c); });
}

QString brace_by_shape(const QImage& rgb, const QRect& box, const QString& text,
                       std::pair<int, int>* ink_columns) {
    const QString bare = text.trimmed();
    static const QString opening = QStringLiteral("[［");
    static const QString closing = QStringLiteral("]］");
    if (bare.size() != 1 || !(opening.contains(bare[0]) || closing.contains(bare[0])))
        return text;
    const bool opens = opening.contains(bare[0]);
    const QRect place = box.intersected(rgb.rect());
    if (place.width() < 2 || place.height() < 8)
        return text;
    // Half the contrast of the marks looked for elsewhere: a small brace's point is a pixel of
    // partial ink.
    const cv::Mat ink = ink_of(rgb.copy(place), kInkContrast / 2);
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
    // 0 is the background's label, so it can stand for "none yet".
    int tallest = 0;
    for (int i = 1; i < count; ++i) {
        if (tallest == 0 ||
            stats.at<int>(i, cv::CC_STAT_HEIGHT) > stats.at<int>(tallest, cv::CC_STAT_HEIGHT))
            tallest = i;
    }
    const int height = tallest > 0 ? stats.at<int>(tallest, cv::CC_STAT_HEIGHT) : 0;
    if (height < 8)
        return text;
    const int top = stats.at<int>(tallest, cv::CC_STAT_TOP);
    // Filled before the shape is judged, so the columns arrive even when the text stays a bracket;
    // the returns above leave them untouched.
    if (ink_columns != nullptr) {
        const int left = place.left() + stats.at<int>(tallest, cv::CC_STAT_LEFT);
        *ink_columns = {left, left + stats.at<int>(tallest, cv::CC_STAT_WIDTH) - 1};
    }
    // Each row's outermost ink on the side the mark opens to, measured outwards.
    std::vector<int> middle;
    std::vector<int> ends;
    for (int y = top; y < top + height; ++y) {
        const int* row = labels.ptr<int>(y);
        int outermost = -1;
        // Larger means farther out for either mark: in 20 columns, an opening mark's ink at x = 5
        // gives 14, counted from the right edge.
        for (int x = 0; x < labels.cols; ++x) {
            if (row[x] == tallest)
                outermost = std::max(outermost, opens ? labels.cols - 1 - x : x);
        }
        if (outermost < 0)
            continue;
        // Of 20 rows, 7 to 13 are the middle, 3 to 6 and 14 to 17 the ends.
        const double at = double(y - top) / height;
        // The serifs at the very top and bottom are left out.
        if (at >= 0.35 && at <= 0.65)
            middle.push_back(outermost);
        else if (at >= 0.12 && at <= 0.88)
            ends.push_back(outermost);
    }
    if (middle.empty() || ends.size() < 2)
        return text;
    // The ends give their median, the middle its farthest row, as the point may be one row tall.
    // With ends at 14, a point at 15 makes a brace; at 14 the bracket stays.
    std::nth_element(ends.begin(), ends.begin() + ends.size() / 2, ends.end());
    const int point = *std::max_element(middle.begin(), middle.end());
    if (point <= ends[ends.size() / 2])
        return text;
    // Spaces around the mark survive, and a full-width bracket becomes an ASCII brace.
    QString braced = text;
    braced.replace(bare[0], opens ? QLatin1Char('{') : QLatin1Char('}'));
    return braced;
}

}  // namespace kestrune

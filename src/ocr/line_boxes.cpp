// The finder's boxes made ready for the reader: grown to a line's height, joined over marks, and
// read with the ground beside them.

#include "ocr/line_finder.h"

#include "ocr/ink.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// A column beside a box whose greys differ by no more than this holds no ink.
constexpr int kGroundContrast = 40;
// Ink between two boxes of a line no higher than this share of its height is a mark's; marks
// are looked for no further apart than this many heights.
constexpr double kMarkInk = 0.6;
constexpr double kMarksApart = 6.0;
// Marks stand apart from each other: ink running on for more than this many heights is a
// border, an underline or a rule. The columns this close to a box are its letters' edges.
constexpr double kMarkRun = 1.5;
constexpr int kBoxEdge = 2;
constexpr double kFrameRow = 0.6;

}  // namespace

std::vector<TextBox> grown_to_line_height(std::vector<TextBox> boxes, const QRect& bounds) {
    if (boxes.empty())
        return boxes;
    std::vector<int> heights;
    for (const TextBox& box : boxes)
        heights.push_back(box.rect.height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int height = heights[heights.size() / 2];
    for (TextBox& box : boxes) {
        const QRect& r = box.rect;
        // A box of a character or two: as high as a line at least, with room on either side.
        if (r.width() >= 3 * height / 2 || (r.width() >= height && r.height() >= height))
            continue;
        const int high = std::max(height, r.height());
        box.rect = QRect(r.left() - height / 2, r.center().y() - high / 2, r.width() + height, high)
                       .intersected(bounds);
    }
    return boxes;
}

namespace {

// The grey most pixels of `area` have: the ground, where ink is sparse.
int ground_grey(const QImage& rgb, const QRect& area) {
    std::vector<int> greys;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            greys.push_back(qGray(rgb.pixel(x, y)));
    }
    if (greys.empty())
        return 255;
    std::nth_element(greys.begin(), greys.begin() + std::ptrdiff_t(greys.size() / 2), greys.end());
    return greys[greys.size() / 2];
}

// How many rows of column `x`, from the first with ink to the last, within [top, bottom].
int ink_extent(const QImage& rgb, int x, int top, int bottom, int ground) {
    int first = -1;
    int last = -1;
    for (int y = top; y <= bottom; ++y) {
        if (std::abs(qGray(rgb.pixel(x, y)) - ground) > kGroundContrast) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

}  // namespace

std::vector<std::vector<TextBox>> joined_over_marks(const QImage& rgb,
                                                    std::vector<std::vector<TextBox>> lines) {
    const QRect bounds = rgb.rect();
    // Whether columns [from, to] hold ink, all of it low: marks the finder passed.
    const auto marks_in = [&](int from, int to, int top, int bottom) {
        const int height = bottom - top + 1;
        if (to < from || height < 4)
            return false;
        const int ground = ground_grey(rgb, QRect(QPoint(from, top), QPoint(to, bottom)));
        bool ink = false;
        int run = 0;
        for (int x = from + kBoxEdge; x <= to - kBoxEdge; ++x) {
            const int extent = ink_extent(rgb, x, top, bottom, ground);
            run = extent > 0 ? run + 1 : 0;
            if (extent > kMarkInk * height || run > kMarkRun * height)
                return false;
            ink = ink || extent > 0;
        }
        return ink;
    };
    // How far marks reach beyond a line's end box, one way or the other (`step` +1 or -1), up
    // to a blank about as wide as a word gap: the `":` after "__main__".
    const auto marks_reach = [&](const QRect& box, int step) {
        const int top = box.top();
        const int bottom = box.bottom();
        const int height = box.height();
        const int start = step > 0 ? box.right() + 1 : box.left() - 1;
        const int most = int(kMarksApart * height);
        const QRect window = QRect(QPoint(step > 0 ? start : start - most, top),
                                   QPoint(step > 0 ? start + most : start, bottom))
                                 .intersected(bounds);
        if (window.isEmpty())
            return step > 0 ? box.right() : box.left();
        const int ground = ground_grey(rgb, window);
        const int edge = step > 0 ? box.right() : box.left();
        int reach = edge;
        int blank = 0;
        int run = 0;
        for (int x = start + kBoxEdge * step; bounds.contains(x, top) && std::abs(x - start) < most;
             x += step) {
            const int extent = ink_extent(rgb, x, top, bottom, ground);
            if (extent == 0) {
                run = 0;
                if (++blank > height / 2)
                    break;
                continue;
            }
            // A line longer than a few marks is a field's border or an underline.
            if (++run > kMarkRun * height)
                return edge;
            if (extent > kMarkInk * height)
                break;
            blank = 0;
            reach = x;
        }
        return reach;
    };
    for (auto& line : lines) {
        std::vector<TextBox> joined;
        for (const TextBox& box : line) {
            if (!joined.empty()) {
                QRect& last = joined.back().rect;
                const int from = last.right() + 1;
                const int to = std::min(box.rect.left() - 1, bounds.right());
                const int top = std::max(std::min(last.top(), box.rect.top()), 0);
                const int bottom =
                    std::min(std::max(last.bottom(), box.rect.bottom()), bounds.bottom());
                if (from >= 0 && to - from + 1 <= kMarksApart * (bottom - top + 1) &&
                    marks_in(from, to, top, bottom)) {
                    last = last.united(box.rect);
                    joined.back().score = std::max(joined.back().score, box.score);
                    continue;
                }
            }
            joined.push_back(box);
        }
        if (!joined.empty()) {
            QRect& first = joined.front().rect;
            first.setLeft(marks_reach(first, -1));
            QRect& last = joined.back().rect;
            last.setRight(marks_reach(last, +1));
        }
        line = std::move(joined);
    }
    return lines;
}

QRect with_ground_beside(const QImage& rgb, const QRect& box, double share) {
    const int most = int(share * box.height());
    const int top = std::max(0, box.top());
    const int bottom = std::min(rgb.height() - 1, box.bottom());
    // A column of ground varies in grey no more than the noise of a smooth background.
    const auto ground = [&](int x) {
        if (x < 0 || x >= rgb.width() || bottom < top)
            return false;
        int lo = 255;
        int hi = 0;
        for (int y = top; y <= bottom; ++y) {
            const int grey = qGray(rgb.pixel(x, y));
            lo = std::min(lo, grey);
            hi = std::max(hi, grey);
        }
        return hi - lo <= kGroundContrast;
    };
    int left = box.left();
    while (left > box.left() - most && ground(left - 1))
        --left;
    int right = box.right();
    while (right < box.right() + most && ground(right + 1))
        ++right;
    return QRect(QPoint(left, box.top()), QPoint(right, box.bottom()));
}

QRect with_ink_above_below(const QImage& rgb, const QRect& box, double share) {
    const int most = int(std::ceil(share * box.height()));
    const QRect seen =
        QRect(box.left(), box.top() - most - 1, box.width(), box.height() + 2 * most + 2)
            .intersected(rgb.rect());
    if (most <= 0 || seen.isEmpty() || !seen.contains(box))
        return box;
    const cv::Mat ink = line_ink_of(rgb.copy(seen), kInkContrast);
    // A row of ink across most of the box is a frame's edge or a rule, not a character's.
    const auto inked = [&](int y) {
        const int count = cv::countNonZero(ink.row(y - seen.top()));
        return count > 0 && count < kFrameRow * box.width();
    };
    // Grown on one side while its rows hold ink, to a blank row; ink running on for the whole
    // room is the next line touching, and that side stays as it was.
    const auto reach = [&](int from, int step) {
        int y = from;
        for (int k = 0; k < most; ++k) {
            const int next = y + step;
            if (next < seen.top() || next > seen.bottom() || !inked(next))
                return y;
            y = next;
        }
        const int beyond = y + step;
        return beyond >= seen.top() && beyond <= seen.bottom() && inked(beyond) ? from : y;
    };
    return QRect(QPoint(box.left(), reach(box.top(), -1)),
                 QPoint(box.right(), reach(box.bottom(), +1)));
}

}  // namespace kestrune

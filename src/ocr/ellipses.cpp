#include "ocr/ellipses.h"

#include "ocr/ink.h"
#include "ocr/layout.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Of the size of the type (the ink of a Chinese character before the dots, or the line's
// tallest ink after other characters): a dot is no wider and no taller than this, the first is
// at most this far from the character's cell, and the next at most this far from the one
// before.
constexpr double kDotSize = 0.3;
// Of the height of the character's ink before the dots: the middle of a dot of an ellipsis
// stands between these two; a full stop's below, down to a little under that ink.
constexpr double kMiddleFrom = 0.3;
constexpr double kMiddleTo = 0.7;
constexpr double kBelowBand = 1.15;
constexpr double kFirstDotWithin = 0.6;
constexpr double kNextDotWithin = 0.6;
constexpr double kOwnCell = 0.6;
// Of the line's tallest ink: how far the reader may place a character from its ink.
constexpr double kPlaceSlack = 0.15;
constexpr int kDotsOfEllipsis = 3;
// Of the size of the type: the blank after a sentence's full stop at least.
constexpr double kWordGap = 0.25;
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
    // The finder's box often ends before the dots after a line's last word, and the ground
    // beside it stops at them: the search reaches a line's height further.
    const QRect area = box.adjusted(0, 0, box.height(), 0).intersected(rgb.rect());
    if (area.isEmpty() || chars.empty())
        return;
    std::vector<Blob> blobs;
    bool found = false;
    const auto find_blobs = [&] {
        found = true;
        // Light text (a field's hint) is ink from half its contrast on, or its strokes
        // would fall apart into dots.
        const cv::Mat ink = line_ink_of(rgb.copy(area), kInkContrast);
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
    // The tallest ink of the line sizes what is a dot and how far apart dots stand.
    int tallest = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const bool han = is_han_char(chars[i].text);
        if (chars[i].text.trimmed().isEmpty() || is_dot_mark(chars[i].text))
            continue;
        size_t end = i + 1;
        while (end < chars.size() && is_dot_mark(chars[end].text))
            ++end;
        // Full stops the reader miscounted follow anything; an ellipsis it may have left out
        // follows Chinese text, a sentence's full stop a word.
        const bool word = is_latin_word_char(chars[i].text);
        if (!han && !word && end == i + 1)
            continue;
        if (!found) {
            find_blobs();
            for (const Blob& b : blobs)
                tallest = std::max(tallest, b.height);
        }
        // The character's ink: what crosses the columns about its middle (the reader places
        // a narrow mark a pixel or two off).
        const double x = middle(chars[i]);
        const double near = std::max(2.0, kPlaceSlack * tallest);
        int top = area.height();
        int bottom = -1;
        int own_right = -1;
        // A dot is no part of it, even where the reader placed the character over it.
        const double dot_size = kDotSize * tallest;
        for (const Blob& b : blobs) {
            if (b.width <= dot_size && b.height <= dot_size)
                continue;
            if (b.left <= x + near && b.left + b.width > x - near) {
                top = std::min(top, b.top);
                bottom = std::max(bottom, b.top + b.height - 1);
                own_right = std::max(own_right, b.left + b.width);
            }
        }
        const int band = bottom - top + 1;
        const double em = han ? band : tallest;
        if (band < 4 || em < 6)
            continue;
        const double limit =
            end < chars.size() ? middle(chars[end]) - 0.3 * em : double(area.width());
        int dots = 0;
        int first_height = 0;
        double first_gap = 0;
        bool on_baseline = false;
        double from = 0;
        // A Chinese character's cell ends half a size after its middle; other characters
        // where their ink does.
        double right = han ? x + 0.5 * em : own_right;
        const double own_cell = han ? x + kOwnCell * em : own_right;
        // Where the ink after the dots starts.
        double next_left = area.width();
        for (const Blob& b : blobs) {
            if (b.left <= (han ? x + 0.4 * em : own_right - 1))
                continue;
            next_left = b.left;
            if (b.left + b.width > limit ||
                b.left - right > (dots == 0 ? kFirstDotWithin : kNextDotWithin) * em)
                break;
            const double centre = (b.top + b.height / 2.0 - top) / band;
            // A dot stands alone in its columns; a piece of a character has ink above or
            // below it.
            const bool alone = std::none_of(blobs.begin(), blobs.end(), [&](const Blob& o) {
                return &o != &b && o.left <= b.left + b.width && o.left + o.width >= b.left &&
                       o.top + o.height > top && o.top <= bottom;
            });
            const bool small = alone && b.width <= kDotSize * em && b.height <= kDotSize * em;
            const bool middle_dot = small && centre >= kMiddleFrom && centre <= kMiddleTo;
            const bool full_stop = small && centre > kMiddleTo && centre < kBelowBand;
            const bool dot = (middle_dot || full_stop) && (dots == 0 || full_stop == on_baseline);
            // Before the first dot, ink within the character's cell is its own stroke (the
            // dot of 试).
            if (!dot && dots == 0 && b.left < own_cell)
                continue;
            if (!dot)
                break;
            // The dots of a row are alike and evenly set.
            if (dots > 0 && (std::abs(b.height - first_height) > 1 + first_height / 2 ||
                             (dots > 1 && std::abs((b.left - right) - first_gap) > 2 + first_gap)))
                break;
            if (dots == 0) {
                from = b.left;
                on_baseline = full_stop;
                first_height = b.height;
            } else if (dots == 1) {
                first_gap = b.left - right;
            }
            ++dots;
            right = b.left + b.width;
            next_left = area.width();
        }
        // The reader leaves out a sentence's full stop now and then ("repairs Cyclists"): one
        // on the baseline after a word, with a word's gap or the line's end after it.
        const bool lone_stop =
            word && end == i + 1 && dots == 1 && on_baseline && next_left - right >= kWordGap * em;
        // Where the reader gave nothing, between two characters, only a whole ellipsis tells:
        // two dots there are more likely strokes of the characters beside them.
        if (!lone_stop && end == i + 1 && end < chars.size() && dots < kDotsOfEllipsis)
            continue;
        // A full stop the reader took for a middle dot (cfg·get): one dot, on the baseline.
        const bool raised_stop =
            dots == 1 && on_baseline && end == i + 2 && chars[i + 1].text == QStringLiteral("·");
        // Otherwise one dot is a middle dot between two names (艾萨克·牛顿), or a full stop
        // the reader gave.
        if (!lone_stop && !raised_stop && dots < 2)
            continue;
        // The dots found must be where the reader gave its marks, or they are other dots than
        // the ones it read (set wide apart in a fixed-width font, some were not reached).
        const bool covered =
            std::all_of(chars.begin() + qsizetype(i + 1), chars.begin() + qsizetype(end),
                        [&](const DecodedChar& c) {
                            const double m = middle(c);
                            return m >= from - kOwnCell * em && m <= right + kOwnCell * em;
                        });
        if (!covered)
            continue;
        QString each_mark;
        int marks = 0;
        if (!on_baseline && han) {
            each_mark = QStringLiteral("…");
            marks = std::max(1, int(std::lround(double(dots) / kDotsOfEllipsis)));
        } else if (raised_stop) {
            each_mark = QStringLiteral(".");
            marks = 1;
        } else if (on_baseline &&
                   std::all_of(chars.begin() + qsizetype(i + 1), chars.begin() + qsizetype(end),
                               [](const DecodedChar& c) { return c.text == QLatin1String("."); })) {
            each_mark = QStringLiteral(".");
            marks = dots;
        }
        // Nothing to mend where the reader gave just these full stops (an ellipsis is mended
        // all the same: the ink is surer of it than the reader was).
        const bool as_read =
            each_mark == QLatin1String(".") && end - i - 1 == size_t(marks) &&
            std::all_of(chars.begin() + qsizetype(i + 1), chars.begin() + qsizetype(end),
                        [&](const DecodedChar& c) { return c.text == each_mark; });
        if (marks == 0 || as_read)
            continue;
        // Placed over the dots, in steps of the line as read.
        const double to_step = 1.0 / scale;
        const double offset = area.left() - box.left();
        const double each = (right - from) / marks;
        std::vector<DecodedChar> mended;
        for (int k = 0; k < marks; ++k) {
            const double a = offset + from + k * each;
            mended.push_back({each_mark, int(std::floor(a * to_step)),
                              int(std::ceil((a + each) * to_step)) - 1, kDrawnScore});
        }
        chars.erase(chars.begin() + qsizetype(i + 1), chars.begin() + qsizetype(end));
        chars.insert(chars.begin() + qsizetype(i + 1), mended.begin(), mended.end());
        i += mended.size();
    }
}

}  // namespace kestrune

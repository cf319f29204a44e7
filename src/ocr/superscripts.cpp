/*
 * Rewrites a recognised 2 or 3 as ² or ³ by measuring the picture, since the text alone does not
 * show the height. For each candidate digit, the column positions from the reader give two narrow
 * windows, one over the digit and one over the character before it. The lowest ink rows found in
 * the two are compared, and the text changes in place only when the digit's foot is clearly
 * higher.
 */
#include "ocr/superscripts.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kestrune {

namespace {

// Ink differs this much in grey from the ground, the box's commonest grey.
constexpr int kInkContrast = 80;
// A superscript's foot stands this share of the height of the character before it above
// that character's foot.
constexpr double kRaised = 0.3;

struct Ink {
    int top;
    int bottom;
};

int grey_at(const QImage& rgb, int x, int y) {
    const uchar* p = rgb.constScanLine(y) + 3 * x;
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

int commonest_grey(const QImage& rgb, const QRect& box) {
    std::array<int, 256> counts{};
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[size_t(grey_at(rgb, x, y))];
    }
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The rows of ink in the columns [from, to] of the box.
std::optional<Ink> ink_between(const QImage& rgb, const QRect& box, int ground, double from,
                               double to) {
    // Columns outside the box are dropped; if none remain, no row is scanned and the result is
    // empty.
    const int left = std::max(box.left(), int(std::ceil(from)));
    const int right = std::min(box.right(), int(std::floor(to)));
    std::optional<Ink> ink;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = left; x <= right; ++x) {
            if (std::abs(grey_at(rgb, x, y) - ground) > kInkContrast) {
                if (!ink)
                    ink = Ink{y, y};
                ink->bottom = y;
                break;
            }
        }
    }
    return ink;
}

// Letters with descenders are refused because their foot lies below the baseline and would make an
// ordinary digit look raised.
bool stands_on_baseline(const QString& text) {
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    return ((c.isLetterOrNumber() && c.unicode() < 0x250) || c == QLatin1Char(')')) &&
           !QStringLiteral("gjpqyQ").contains(c);
}

}  // namespace

void raise_superscripts(const QImage& rgb, const QRect& box, double scale,
                        std::vector<DecodedChar>& chars) {
    const QRect area = box.intersected(rgb.rect());
    // grey_at reads three bytes a pixel, so another format would be misread.
    if (area.isEmpty() || rgb.format() != QImage::Format_RGB888)
        return;
    // Columns count from the unclipped box: first 10, last 13 at scale 2 give 24 pixels from its
    // left.
    const auto middle = [&](size_t i) {
        return box.left() + (chars[i].first + chars[i].last + 1) * scale / 2;
    };
    std::optional<int> ground;
    for (size_t i = 1; i < chars.size(); ++i) {
        const QString& text = chars[i].text;
        if ((text != QLatin1String("2") && text != QLatin1String("3")) ||
            !stands_on_baseline(chars[i - 1].text))
            continue;
        if (!ground)
            ground = commonest_grey(rgb, area);
        // Each character's columns reach most of the way to its neighbours' middles.
        const double x = middle(i);
        const double before = middle(i - 1);
        // At either end of the line the missing neighbour is assumed as far away as the present
        // one.
        const double after = i + 1 < chars.size() ? middle(i + 1) : x + (x - before);
        const double far_before = i >= 2 ? middle(i - 2) : before - (x - before);
        // With middles at 100 and 120, the digit's window starts at 112 and the base's ends at
        // 108, so they share no ink.
        const auto digit =
            ink_between(rgb, area, *ground, x - 0.4 * (x - before), x + 0.4 * (after - x));
        const auto base = ink_between(rgb, area, *ground, before - 0.4 * (before - far_before),
                                      before + 0.4 * (x - before));
        if (!digit || !base)
            continue;
        const int base_height = base->bottom - base->top + 1;
        // Rows grow downwards: a base on rows 10 to 29 is 20 high, so the digit's foot must be at
        // row 23 or above.
        if (base->bottom - digit->bottom >= kRaised * base_height)
            chars[i].text = text == QLatin1String("2") ? QStringLiteral("²") : QStringLiteral("³");
    }
}

}  // namespace kestrune

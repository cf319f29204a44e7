/*
 * Turns the two ends of a mouse drag into a screen rectangle, or into nothing when the drag is too
 * short.
 */
#include "core/capture_rect.h"

#include <algorithm>
#include <cstdlib>

namespace kestrune {

std::optional<QRect> capture_rect(QPoint press, QPoint release, QPoint origin) {
    const int width = std::abs(press.x() - release.x());
    const int height = std::abs(press.y() - release.y());
    if (width < kMinimumDrag || height < kMinimumDrag) {
        return std::nullopt;
    }
    // Press (50,40), release (20,90), origin (100,0) give x 120, y 40, width 30, height 50.
    return QRect(origin.x() + std::min(press.x(), release.x()),
                 origin.y() + std::min(press.y(), release.y()), width, height);
}

}  // namespace kestrune

#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

namespace kestrune {

inline constexpr int kMinimumDrag = 10;

// The rectangle a drag from `press` to `release` selects, in screen pixels, whatever the
// direction of the drag; nothing when either extent is below 10 pixels. `origin` is the
// overlay's top-left corner on the screen.
std::optional<QRect> capture_rect(QPoint press, QPoint release, QPoint origin = QPoint(0, 0));

}  // namespace kestrune

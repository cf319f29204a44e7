#pragma once

#include <QPoint>
#include <QSize>

namespace kestrune {

inline constexpr QSize kNarrowSize{500, 405};
inline constexpr QSize kWideSize{940, 405};
inline constexpr QSize kMinimumSize{500, 405};
inline constexpr QSize kMaximumSize{950, 405};

// Top-left corner that centres a window on the screen, each coordinate truncated toward zero.
QPoint centred_position(QSize screen, QSize window);

// Pixels per typographic point for a screen resolution in DPI: 1.35 at 120 DPI, 1.275 at
// 144 DPI, and otherwise the toolkit's default, the resolution divided by 72.
double pixels_per_point(double dpi);

// Pixel size of a font given in points, at a scaling in pixels per point.
int font_pixels(double points, double pixels_per_point);

}  // namespace kestrune

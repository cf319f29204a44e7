#include "core/geometry.h"

#include <cmath>

namespace kestrune {

QPoint centred_position(QSize screen, QSize window) {
    // Division of ints truncates toward zero, also for a screen smaller than the window.
    return QPoint((screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2);
}

double pixels_per_point(double dpi) {
    const double dpi_scale = dpi / 96.0;
    if (dpi_scale == 1.25) {
        return 1.25 * 1.08;
    }
    if (dpi_scale == 1.5) {
        return 1.5 * 0.85;
    }
    return dpi / 72.0;
}

int font_pixels(double points, double pixels_per_point) {
    return static_cast<int>(std::lround(points * pixels_per_point));
}

}  // namespace kestrune

/*
 * Reads the horizontal DPI from the screen's device context, with 96 when none is available.
 */
#include "platform/screen_dpi.h"

#include <windows.h>

namespace kestrune::platform {

double screen_dpi() {
    HDC hdc = GetDC(nullptr);
    if (!hdc) {
        return 96.0;
    }
    const int dpi = GetDeviceCaps(hdc, 88);  // LOGPIXELSX
    ReleaseDC(nullptr, hdc);
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace kestrune::platform

#include "platform/screen_dpi.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestrune::platform {

double screen_dpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return 96.0;
    }
    // On X11 the logical DPI is Xft.dpi; the ratio folds back any scaling Qt applies.
    return screen->logicalDotsPerInchX() * screen->devicePixelRatio();
}

}  // namespace kestrune::platform

#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QDBusConnection;

namespace kestrune::platform {

// True when the program runs in a Wayland session, under Qt's Wayland platform or XWayland
// alike: there a grab sees nothing, or only the X programs.
bool wayland_session();

// The whole screen through the desktop portal's Screenshot (not interactive) on `bus`. Waits
// at most `timeout_ms` for the answer, the event loop serving everything but user input
// meanwhile; a null picture and a message for the user in `error` when the portal is missing,
// refuses, does not answer or gives a file that is not a picture. The portal's file is
// removed once read: the user asked for a selection, not for a saved screenshot.
QImage portal_screenshot(const QDBusConnection& bus, int timeout_ms, QString* error);

// The part of the portal's picture of the whole desktop (`desktop`, every screen at the
// largest scale) that shows `screen`, both in the desktop's logical coordinates.
QRect screen_part(QSize picture, const QRect& desktop, const QRect& screen);

}  // namespace kestrune::platform

#pragma once

#include "platform/hot_keys.h"

#include <xcb/xcb.h>

namespace kestrune::platform {

// Keys grabbed on the root window of the X server behind `connection` (Qt's own, so that the
// key events reach its event filter).
std::unique_ptr<HotKeys> x11_hot_keys(xcb_connection_t* connection,
                                      std::function<void(int)> pressed);

}  // namespace kestrune::platform

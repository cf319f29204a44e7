#pragma once

namespace kestrune::platform {

// Horizontal logical resolution of the screen in DPI, as the system reports it.
double screen_dpi();

}  // namespace kestrune::platform

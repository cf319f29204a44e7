#pragma once

#include <QFileDevice>

namespace kestrune::platform {

// Makes an open file readable and writable by the current user only, before anything is
// written to it.
bool restrict_to_owner(QFileDevice& file);

}  // namespace kestrune::platform

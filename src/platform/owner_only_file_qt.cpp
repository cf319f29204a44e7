#include "platform/owner_only_file.h"

namespace kestrune::platform {

bool restrict_to_owner(QFileDevice& file) {
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace kestrune::platform

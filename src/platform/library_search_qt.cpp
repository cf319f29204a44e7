#include "platform/library_search.h"

namespace kestrune::platform {

void restrict_library_search() {}

bool load_library_beside(const QString&, QString*) {
    // The system's loader looks for a library's imports where its own rules say, which never
    // include the working folder; QLibrary loads it.
    return true;
}

}  // namespace kestrune::platform

#pragma once

#include <QString>

namespace kestrune::platform {

// Windows: from here on a library loaded by name is looked for in the program's folder and
// System32 only, never in the working folder (which holds the user's vt_config.ini, and may be
// any folder the program was started in) nor along PATH. Elsewhere nothing changes: a library's
// search order there does not include the working folder.
void restrict_library_search();

// Loads the library at `path` for the life of the process with its own imports looked for
// beside it and in System32 only (Windows; elsewhere as the system loads it), so that a later
// QLibrary of that path finds it loaded. False, with `error`, when it does not load.
bool load_library_beside(const QString& path, QString* error);

}  // namespace kestrune::platform

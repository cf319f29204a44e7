#include "platform/library_search.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace kestrune::platform {

void restrict_library_search() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool load_library_beside(const QString& path, QString* error) {
    // A bare name has no folder to look beside: the program's folder and System32 serve.
    const bool named = !path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\'));
    const std::wstring native =
        QDir::toNativeSeparators(named ? path : QFileInfo(path).absoluteFilePath()).toStdWString();
    const DWORD where = named ? LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                              : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    // Kept for the process's life: the runtime starts threads, and unloading it is not safe.
    if (LoadLibraryExW(native.c_str(), nullptr, where) != nullptr)
        return true;
    *error = QStringLiteral("error %1").arg(GetLastError());
    return false;
}

}  // namespace kestrune::platform

# Cross build for x86_64 Windows with Debian's mingw-w64 (posix threads). The Windows libraries
# come from the SDK that scripts/windows/build-sdk.sh makes: pass its folder as KESTRUNE_WIN_SDK
# (cache variable or environment). Tests and configure-time checks run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT KESTRUNE_WIN_SDK AND NOT "$ENV{KESTRUNE_WIN_SDK}" STREQUAL "")
  set(KESTRUNE_WIN_SDK "$ENV{KESTRUNE_WIN_SDK}" CACHE PATH "Windows SDK made by scripts/windows/build-sdk.sh")
endif()
if(NOT KESTRUNE_WIN_SDK)
  message(FATAL_ERROR "No Windows SDK: run scripts/windows/build-sdk.sh and pass the folder it prints "
    "as KESTRUNE_WIN_SDK (environment or -D).")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
list(APPEND CMAKE_FIND_ROOT_PATH "${KESTRUNE_WIN_SDK}/qt" "${KESTRUNE_WIN_SDK}/opencv"
  "${KESTRUNE_WIN_SDK}/tesseract" "${KESTRUNE_WIN_SDK}/zbar" "${KESTRUNE_WIN_SDK}/json")
# ZBar is found through pkg-config: only the SDK's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTRUNE_WIN_SDK}/zbar/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's code generators (moc, rcc, uic) are the host's, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Configure-time checks (try_compile) read this file again: hand them the SDK's folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUNE_WIN_SDK)
get_filename_component(_kestrune_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_kestrune_wine_run};--sdk=${KESTRUNE_WIN_SDK}")

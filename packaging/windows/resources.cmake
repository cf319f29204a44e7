# kestrune-ocr.exe's resources: its icon in every size Windows shows, its version information
# and its application manifest, in one resource script. Included by src/CMakeLists.txt after
# it defines the executable, to which it adds KESTRUNE_WINDOWS_RC.
set(_kestrune_win "${PROJECT_SOURCE_DIR}/packaging/windows")
set(_kestrune_res "${CMAKE_BINARY_DIR}/generated/windows")

# Windows wants four numbers; the project's version may give two.
string(REGEX MATCHALL "[0-9]+" _numbers "${PROJECT_VERSION}.0.0.0")
list(SUBLIST _numbers 0 4 _numbers)
list(JOIN _numbers "," KESTRUNE_VERSION_COMMAS)
list(JOIN _numbers "." KESTRUNE_VERSION_DOTS)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KESTRUNE_MANIFEST_ARCHITECTURE amd64)
else()
  set(KESTRUNE_MANIFEST_ARCHITECTURE x86)
endif()

# The icon is made at build time: the repo keeps the 64 px window icon, the other sizes are
# rendered from the same drawing (by ImageMagick, Debian package imagemagick).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(KESTRUNE_IMAGEMAGICK NAMES magick convert REQUIRED)
add_custom_command(OUTPUT "${_kestrune_res}/kestrune-ocr.ico"
                   COMMAND "${Python3_EXECUTABLE}" "${_kestrune_win}/make_icon.py"
                           "${PROJECT_SOURCE_DIR}/assets/vadivoze.ico"
                           "${_kestrune_res}/kestrune-ocr.ico" "${KESTRUNE_IMAGEMAGICK}"
                   DEPENDS "${_kestrune_win}/make_icon.py"
                           "${PROJECT_SOURCE_DIR}/assets/vadivoze.ico"
                   COMMENT "Rendering the program's icon at 16, 32, 48 and 256 px"
                   VERBATIM)
set(KESTRUNE_RC_ICON "${_kestrune_res}/kestrune-ocr.ico")
# The installer shows it too (cmake/windows_package.cmake).
set(KESTRUNE_WINDOWS_ICON "${KESTRUNE_RC_ICON}" CACHE INTERNAL "The executable's icon")
set(KESTRUNE_RC_MANIFEST "${_kestrune_res}/kestrune-ocr.manifest")
configure_file("${_kestrune_win}/kestrune-ocr.manifest.in" "${KESTRUNE_RC_MANIFEST}" @ONLY)
set(KESTRUNE_WINDOWS_RC "${_kestrune_res}/kestrune-ocr.rc")
configure_file("${_kestrune_win}/kestrune-ocr.rc.in" "${KESTRUNE_WINDOWS_RC}" @ONLY)
# The resource compiler reads both files by name: a change to either compiles the script anew.
set_source_files_properties("${KESTRUNE_WINDOWS_RC}" PROPERTIES
  OBJECT_DEPENDS "${KESTRUNE_RC_ICON};${KESTRUNE_RC_MANIFEST}")

# MSVC's linker writes a manifest of its own into the executable unless told not to; the one
# here is the program's only manifest.
if(MSVC)
  target_link_options(kestrune-ocr PRIVATE /MANIFEST:NO)
endif()
# A toolchain that links a default manifest into every program (MSYS2's default-manifest.o;
# Debian's mingw-w64 has none) puts it after the program's own objects, and ld then keeps the
# program's manifest and drops the default one. The package's test checks that the executable
# holds exactly one manifest, this one.

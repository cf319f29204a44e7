# Installing on Linux: the program in bin/, a desktop entry with its launcher, the icon from
# the embedded image table in the hicolor theme (and its vector drawing for any other size),
# AppStream metadata, a manual page, and the copyright file and changelog that Debian expects
# of every package; CPack makes a .deb of it (cpack -G DEB in the build folder).
set(KESTRUNE_APP_ID "org.kestrune.KestruneOCR")
set(KESTRUNE_INSTALLED_EXE "${CMAKE_INSTALL_FULL_BINDIR}/kestrune-ocr")
set(KESTRUNE_DESKTOP_LAUNCHER "${CMAKE_INSTALL_FULL_LIBEXECDIR}/kestrune-ocr/kestrune-ocr-desktop")
set(_linux "${PROJECT_SOURCE_DIR}/packaging/linux")
set(_out "${CMAKE_BINARY_DIR}/packaging")
configure_file("${_linux}/kestrune-ocr.desktop.in" "${_out}/${KESTRUNE_APP_ID}.desktop" @ONLY)
configure_file("${_linux}/kestrune-ocr.metainfo.xml.in" "${_out}/${KESTRUNE_APP_ID}.metainfo.xml"
               @ONLY)
configure_file("${_linux}/kestrune-ocr-desktop.in" "${_out}/kestrune-ocr-desktop" @ONLY)

add_executable(export_icon "${PROJECT_SOURCE_DIR}/tools/export_icon.cpp")
target_link_libraries(export_icon PRIVATE kestrune_core kestrune_warnings)
add_custom_command(OUTPUT "${_out}/icons/64x64.png"
                   COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
                           "$<TARGET_FILE:export_icon>" "${_out}/icons"
                   DEPENDS export_icon
                   COMMENT "Writing the program's icon for the icon theme"
                   VERBATIM)
add_custom_target(linux_icons ALL DEPENDS "${_out}/icons/64x64.png")

# The changelog and the manual page go in gzipped, as Debian keeps them; -n leaves the name and
# time stamp out, so the same sources give the same package bytes.
find_program(KESTRUNE_GZIP gzip REQUIRED)
# The newest entry has to be this version's: dpkg and lintian take it as the package's history.
file(STRINGS "${_linux}/changelog" _changelog_head LIMIT_COUNT 1)
string(REPLACE "." "\\." _version_re "${PROJECT_VERSION}")
if(NOT _changelog_head MATCHES "^kestrune-ocr \\(${_version_re}\\) ")
  message(FATAL_ERROR "packaging/linux/changelog begins with \"${_changelog_head}\": give "
                      "version ${PROJECT_VERSION} an entry at its top")
endif()
set(_gzipped)
foreach(_doc changelog kestrune-ocr.1)
  add_custom_command(OUTPUT "${_out}/${_doc}.gz"
                     COMMAND "${CMAKE_COMMAND}" -E copy "${_linux}/${_doc}" "${_out}/${_doc}"
                     COMMAND "${KESTRUNE_GZIP}" -9nf "${_out}/${_doc}"
                     DEPENDS "${_linux}/${_doc}"
                     COMMENT "Compressing ${_doc} for the package"
                     VERBATIM)
  list(APPEND _gzipped "${_out}/${_doc}.gz")
endforeach()
add_custom_target(linux_docs ALL DEPENDS ${_gzipped})

install(TARGETS kestrune-ocr RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(PROGRAMS "${_out}/kestrune-ocr-desktop"
        DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/kestrune-ocr")
install(FILES "${_out}/${KESTRUNE_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_out}/${KESTRUNE_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_out}/icons/64x64.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps"
        RENAME "${KESTRUNE_APP_ID}.png")
install(FILES "${_linux}/kestrune-ocr.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${KESTRUNE_APP_ID}.svg")
install(FILES "${_out}/kestrune-ocr.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The local engine's models and their runtime, in the program's own library folder (the
# program looks there; see KESTRUNE_PPOCR_INSTALL_DIR).
install(FILES "${KESTRUNE_OCR_MODELS_DIR}/ch_PP-OCRv4_det_infer.onnx" "${KESTRUNE_OCR_MODELS_DIR}/ch_PP-OCRv4_rec_infer.onnx"
              "${KESTRUNE_OCR_MODELS_DIR}/ppocr_keys_v1.txt" "${KESTRUNE_OCR_MODELS_DIR}/libonnxruntime.so.1"
              "${KESTRUNE_OCR_MODELS_DIR}/ch_ppocr_mobile_v2.0_cls_infer.onnx"
        DESTINATION "lib/kestrune-ocr")
install(FILES "${_linux}/copyright" "${_out}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kestrune-ocr")

set(CPACK_PACKAGE_NAME "kestrune-ocr")
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Kestrune <ocr@kestrune.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screen text, QR code and barcode recognition")
# The long description under that summary; CPack indents it for the control file.
file(READ "${_linux}/description.txt" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_linux}/description.txt"
                                                               "${_linux}/changelog")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The packaged program is stripped. Its debug information stays in the build tree's copy, which
# has the same build ID. (CPack's own -dbgsym package is not made: this CPack writes its md5sums
# with the paths of its scratch folder.)
set(CPACK_STRIP_FILES ON)
# What the shared libraries do not say: the fonts of the panes and dialogs, Qt's Chinese
# texts, and the local OCR engine's language data.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n, tesseract-ocr-chi-sim, tesseract-ocr-eng, tesseract-ocr-chi-tra, tesseract-ocr-jpn, tesseract-ocr-chi-tra-vert, tesseract-ocr-jpn-vert, tesseract-ocr-osd")
include(CPack)

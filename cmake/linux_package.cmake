# Installing on Linux: the program in bin/, a desktop entry with its launcher, the icon from
# the embedded image table in the hicolor theme, and AppStream metadata; CPack makes a .deb
# of it (cpack -G DEB in the build folder).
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

set(CPACK_PACKAGE_NAME "kestrune-ocr")
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Kestrune <ocr@kestrune.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screen text, QR code and barcode recognition")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the shared libraries do not say: the fonts of the panes and dialogs, Qt's Chinese
# texts, and the local OCR engine's language data.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n, tesseract-ocr-chi-sim, tesseract-ocr-eng")
include(CPack)

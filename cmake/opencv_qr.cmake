# Does the OpenCV at hand decode QR codes? Some distribution builds leave out the decoding
# library: they find codes but return empty text. Where OpenCV cannot decode, ZBar reads
# QR codes instead.
if(NOT DEFINED KESTRUNE_OPENCV_DECODES_QR)
  try_run(_qr_run_result _qr_compile_result
    SOURCES "${PROJECT_SOURCE_DIR}/cmake/check_opencv_qr.cpp"
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${OpenCV_INCLUDE_DIRS}"
    LINK_LIBRARIES ${OpenCV_LIBS}
    CXX_STANDARD 20
    RUN_OUTPUT_VARIABLE _qr_output)
  if(_qr_compile_result AND "${_qr_run_result}" STREQUAL "0")
    set(_decodes ON)
  else()
    set(_decodes OFF)
  endif()
  set(KESTRUNE_OPENCV_DECODES_QR ${_decodes} CACHE BOOL "OpenCV decodes QR codes (checked at configure time)")
endif()
if(KESTRUNE_OPENCV_DECODES_QR)
  message(STATUS "QR codes are decoded by: OpenCV (QRCodeDetector)")
else()
  message(STATUS "QR codes are decoded by: ZBar (QR symbology only); this OpenCV cannot decode them")
endif()

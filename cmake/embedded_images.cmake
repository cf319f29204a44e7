# The embedded image table: entries in the order the program holds them, each NAME=FILE
# relative to assets/. The build turns the files into Base64 constants.
set(KESTRUNE_IMAGE_TABLE
  vadivoze_ico=vadivoze.ico
  png_import=png_import.png
  png_ocr=png_ocr.png
  png_screenshot=png_screenshot.png
  png_finishing=png_finishing.png
  png_translation=png_translation.png
  png_clear=png_clear.png
  png_export=png_export.png
  png_copy=png_copy.png
  png_paste=png_paste.png
  png_setting=png_setting.png
  png_praise=png_praise.png
  png_help=png_help.png
  png_updata=png_updata.png
  thinkpic_jpg=thinkpic.jpg
  png_left=png_left.png
)

add_executable(embed_images "${PROJECT_SOURCE_DIR}/tools/embed_images.cpp")

set(_embed_args)
set(_embed_deps)
foreach(entry IN LISTS KESTRUNE_IMAGE_TABLE)
  string(REPLACE "=" ";" _pair "${entry}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _file)
  list(APPEND _embed_args "${_name}=${PROJECT_SOURCE_DIR}/assets/${_file}")
  list(APPEND _embed_deps "${PROJECT_SOURCE_DIR}/assets/${_file}")
endforeach()

set(KESTRUNE_EMBEDDED_IMAGES_CPP "${CMAKE_BINARY_DIR}/generated/embedded_images_data.cpp")
add_custom_command(
  OUTPUT "${KESTRUNE_EMBEDDED_IMAGES_CPP}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND embed_images "${KESTRUNE_EMBEDDED_IMAGES_CPP}" ${_embed_args}
  DEPENDS embed_images ${_embed_deps}
  COMMENT "Embedding the pictures of assets/"
  VERBATIM)

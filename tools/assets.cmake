# assetgen SRC_DIR OUT_DIR rebuilds the sprite and sound files of assets/ from their texts in
# assets/src/ (text art in *.txt, synthesis parameters in *.sfx). The target `assets` does that in
# place; tests check the committed files against it.
# assetgen --icon makes the desktop icons from the same art at build time (see cmake/install.cmake).
add_executable(assetgen ${CMAKE_CURRENT_LIST_DIR}/assetgen.cpp ${CMAKE_CURRENT_LIST_DIR}/sfx.cpp)
oklopnik_defaults(assetgen)
target_link_libraries(assetgen PRIVATE oklopnik_platform_audio ZLIB::ZLIB)
add_custom_target(
  assets
  COMMAND assetgen ${PROJECT_SOURCE_DIR}/assets/src ${PROJECT_SOURCE_DIR}/assets
  COMMENT "Rebuilding the sprite and sound files in assets/ from assets/src/"
  VERBATIM)

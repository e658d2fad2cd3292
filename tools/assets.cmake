# assetgen SRC_DIR OUT_DIR rebuilds the sprite files of assets/ from their text art in
# assets/src/. The target `assets` does that in place; tests check the committed files against it.
add_executable(assetgen ${CMAKE_CURRENT_LIST_DIR}/assetgen.cpp)
oklopnik_defaults(assetgen)
add_custom_target(
  assets
  COMMAND assetgen ${PROJECT_SOURCE_DIR}/assets/src ${PROJECT_SOURCE_DIR}/assets
  COMMENT "Rebuilding the sprite files in assets/ from assets/src/"
  VERBATIM)

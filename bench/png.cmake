# decodePng against libpng, libspng and stb_image, and against uncompress of the IDAT data alone,
# on pictures that make_png_images makes the same on every build.
add_executable(make_png_images ${CMAKE_CURRENT_SOURCE_DIR}/make_png_images.cpp)
oklopnik_defaults(make_png_images)
target_link_libraries(make_png_images PRIVATE oklopnik_test_support)

set(bench_png_dir ${CMAKE_CURRENT_BINARY_DIR}/png)
set(bench_png_images "")
foreach(name rgba8_4096 rgb8_4096 rgb8_adam7_4096 rgba16_2048 palette8_4096 grey1_4096 sprite_48)
  list(APPEND bench_png_images ${bench_png_dir}/${name}.png)
endforeach()
oklopnik_bench_with_images(bench_png
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/bench_png.cpp
  DIR ${bench_png_dir}
  DEFINE OKLOPNIK_BENCH_PNG_DIR
  IMAGES ${bench_png_images}
  COMMAND make_png_images ${bench_png_dir}
  DEPENDS make_png_images
  LIBS oklopnik_png oklopnik_png_oracle PkgConfig::SPNG ZLIB::ZLIB)
target_include_directories(bench_png SYSTEM PRIVATE ${STB_INCLUDE_DIR})

# loadJpeg against libjpeg decoding straight to BGRA and against TurboJPEG, on the same files.
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

set(bench_jpeg_dir ${CMAKE_CURRENT_BINARY_DIR}/jpeg)
set(bench_jpeg_images ${bench_jpeg_dir}/baseline_420_4096.jpg ${bench_jpeg_dir}/progressive_420_4096.jpg)
add_custom_command(
  OUTPUT ${bench_jpeg_images}
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/make_jpeg_images.sh ${bench_jpeg_dir}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_jpeg_images.sh
  COMMENT "Making the JPEG benchmark's pictures"
  VERBATIM)
add_custom_target(bench_jpeg_images DEPENDS ${bench_jpeg_images})

add_executable(bench_jpeg ${CMAKE_CURRENT_SOURCE_DIR}/bench_jpeg.cpp)
oklopnik_defaults(bench_jpeg)
target_compile_definitions(bench_jpeg PRIVATE OKLOPNIK_BENCH_JPEG_DIR="${bench_jpeg_dir}")
target_link_libraries(bench_jpeg PRIVATE oklopnik_image oklopnik_platform_headless
                                         PkgConfig::TURBOJPEG benchmark::benchmark)
add_dependencies(bench_jpeg bench_jpeg_images)

# loadJpeg against libjpeg decoding straight to BGRA and against TurboJPEG, on the same files.
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

set(bench_jpeg_dir ${CMAKE_CURRENT_BINARY_DIR}/jpeg)
oklopnik_bench_with_images(bench_jpeg
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/bench_jpeg.cpp
  DIR ${bench_jpeg_dir}
  DEFINE OKLOPNIK_BENCH_JPEG_DIR
  IMAGES ${bench_jpeg_dir}/baseline_420_4096.jpg ${bench_jpeg_dir}/progressive_420_4096.jpg
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/make_jpeg_images.sh ${bench_jpeg_dir}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_jpeg_images.sh
  LIBS oklopnik_image oklopnik_platform_headless PkgConfig::TURBOJPEG)

# stb_image is the reference decoder of the BMP suite test, taken as Debian builds it (libstb):
# in the test only, never in the product.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
if(TARGET image_suite_tests)
  target_link_libraries(image_suite_tests PRIVATE PkgConfig::STB)
endif()

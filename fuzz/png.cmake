# The PNG decoder from raw bytes, three ways: as built (every CRC tested); built with the CRC test
# switched off, so that mutated bytes reach the header, inflate and pixel steps; and with the fuzz
# bytes wrapped into a well-formed file of fuzz-chosen geometry, so that the pixel steps see
# streams of exactly the right size.
oklopnik_fuzzer(fuzz_png ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png.cpp)
target_link_libraries(fuzz_png PRIVATE oklopnik_png)

file(GLOB png_fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/image/png/*.cpp)
add_library(oklopnik_png_nocrc STATIC ${png_fuzz_sources})
oklopnik_defaults(oklopnik_png_nocrc)
target_compile_definitions(oklopnik_png_nocrc PRIVATE OKLOPNIK_PNG_FUZZ_SKIP_CRC)
target_link_libraries(oklopnik_png_nocrc PUBLIC oklopnik_image_type oklopnik_platform_core ZLIB::ZLIB)

oklopnik_fuzzer(fuzz_png_nocrc ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png.cpp)
target_link_libraries(fuzz_png_nocrc PRIVATE oklopnik_png_nocrc)

oklopnik_fuzzer(fuzz_png_wrapped ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png_wrapped.cpp)
target_link_libraries(fuzz_png_wrapped PRIVATE oklopnik_png oklopnik_test_support)

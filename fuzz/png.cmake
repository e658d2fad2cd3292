# The PNG decoder from raw bytes, three ways: as built (every CRC tested); built with the CRC test
# switched off, so that mutated bytes reach the header, inflate and pixel steps; and with the fuzz
# bytes wrapped into a well-formed file of fuzz-chosen geometry, so that the pixel steps see
# streams of exactly the right size.
oklopnik_fuzzer(fuzz_png ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png.cpp)
target_link_libraries(fuzz_png PRIVATE oklopnik_png)

oklopnik_library_again(oklopnik_png_nocrc oklopnik_png DEFINITIONS OKLOPNIK_PNG_FUZZ_SKIP_CRC)

oklopnik_fuzzer(fuzz_png_nocrc ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png.cpp)
target_link_libraries(fuzz_png_nocrc PRIVATE oklopnik_png_nocrc)

oklopnik_fuzzer(fuzz_png_wrapped ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png_wrapped.cpp)
target_link_libraries(fuzz_png_wrapped PRIVATE oklopnik_png oklopnik_test_support)

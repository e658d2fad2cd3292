# loadImage on 4096 x 4096 BMP files against SDL and stb_image, on files it writes itself.
add_executable(bench_bmp ${CMAKE_CURRENT_SOURCE_DIR}/bench_bmp.cpp)
oklopnik_defaults(bench_bmp)
# stb_image's implementation is compiled from Debian's libstb, not into our sources.
target_include_directories(bench_bmp SYSTEM PRIVATE ${STB_INCLUDE_DIR})
target_link_libraries(bench_bmp PRIVATE oklopnik_image oklopnik_platform_headless
                                        oklopnik_test_support SDL2::SDL2 stb benchmark::benchmark)

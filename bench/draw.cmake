# The platform core's benchmarks: an arena frame and the row conversion against memset/memcpy
# floors, and BMP loading against SDL and stb_image on the same files.
add_executable(bench_draw ${CMAKE_CURRENT_SOURCE_DIR}/bench_draw.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/bench_bmp.cpp)
oklopnik_defaults(bench_draw)
# stb_image's implementation is compiled from Debian's libstb, not into our sources.
target_include_directories(bench_draw SYSTEM PRIVATE ${STB_INCLUDE_DIR})
target_link_libraries(bench_draw PRIVATE oklopnik_image oklopnik_platform_headless
                                         oklopnik_test_support SDL2::SDL2 stb benchmark::benchmark)

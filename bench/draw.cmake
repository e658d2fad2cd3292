# The platform core's benchmarks: an arena frame (its tiles from the match) and the row conversion
# against memset/memcpy floors.
add_executable(bench_draw ${CMAKE_CURRENT_SOURCE_DIR}/bench_draw.cpp)
oklopnik_defaults(bench_draw)
target_link_libraries(bench_draw PRIVATE oklopnik_match oklopnik_platform_headless
                                         benchmark::benchmark)

# The frame's work against a floor of plain memory moves, and the frame pacing on the real clock.
# On the headless backend: virtual time for the work, the real clock for the pacing.
add_executable(bench_frame ${CMAKE_CURRENT_SOURCE_DIR}/bench_frame.cpp)
oklopnik_defaults(bench_frame)
target_link_libraries(bench_frame PRIVATE oklopnik_driver oklopnik_platform_headless
                                          benchmark::benchmark)

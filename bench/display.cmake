# The display path as a player feels it: the real game on Xvfb, its CPU and its key-to-pixel
# latency. Not a Google Benchmark: it drives whole processes, and scripts/bench gives it the game
# to measure and the build to compare with.
add_executable(bench_display ${CMAKE_CURRENT_SOURCE_DIR}/bench_display.cpp)
oklopnik_defaults(bench_display)
target_include_directories(bench_display PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_display PRIVATE X11::X11 X11::Xtst oklopnik_test_support)
# GCC 12 at -O3 takes a string concatenation in the window-test helpers for an overlapping copy.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(bench_display PRIVATE -Wno-restrict)
endif()

# What an attached pad costs the service thread: the window tests' probe (tests/support), which can
# make virtual pads inside itself, sitting still with none and with one.
add_dependencies(bench_display oklopnik_sdl_probe)
add_dependencies(bench_display oklopnik_net_peer)

# The sound's latency in the real game on SDL's disk driver, from a frame to the audio callback.
# Not a Google Benchmark: it runs the game in a child of its own on a private Xvfb.
add_executable(bench_sound ${CMAKE_CURRENT_SOURCE_DIR}/bench_sound.cpp)
oklopnik_defaults(bench_sound)
target_include_directories(bench_sound PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_sound PRIVATE oklopnik_driver oklopnik_platform_sdl)
# GCC 12 at -O3 takes a string concatenation in the window-test helpers for an overlapping copy.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(bench_sound PRIVATE -Wno-restrict)
endif()

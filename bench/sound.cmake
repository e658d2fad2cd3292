# The sound beside the picture in the real game on SDL's disk driver: key to sound and key to
# pixel, held fire, the first jingle. Not a Google Benchmark: it drives whole games on a private
# Xvfb, and scripts/bench gives it the game to measure and the build to compare with. The sound
# tap is preloaded into the game to write down what its audio callback hands over.
add_library(oklopnik_sound_tap MODULE ${CMAKE_CURRENT_SOURCE_DIR}/sound_tap.cpp)
oklopnik_defaults(oklopnik_sound_tap)
target_link_libraries(oklopnik_sound_tap PRIVATE SDL2::SDL2 ${CMAKE_DL_LIBS})

add_executable(bench_sound ${CMAKE_CURRENT_SOURCE_DIR}/bench_sound.cpp)
oklopnik_defaults(bench_sound)
target_include_directories(bench_sound PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_sound PRIVATE oklopnik_platform_audio X11::X11 X11::Xtst)
add_dependencies(bench_sound oklopnik_sound_tap)
# GCC 12 at -O3 takes a string concatenation in the window-test helpers for an overlapping copy.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(bench_sound PRIVATE -Wno-restrict)
endif()

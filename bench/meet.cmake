# The meeting by a code through a mosquitto of its own on 127.0.0.1: what the code's key costs,
# and how long two sides take to meet, as a multiple of it. Not a Google Benchmark: it times whole
# meetings, a broker's round trips included.
add_executable(bench_meet ${CMAKE_CURRENT_SOURCE_DIR}/bench_meet.cpp)
oklopnik_defaults(bench_meet)
target_compile_definitions(bench_meet PRIVATE OKLOPNIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(bench_meet PRIVATE oklopnik_meet oklopnik_test_support)

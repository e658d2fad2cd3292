# The mixer: one device buffer of sixteen voices against a floor that sums the same samples.
add_executable(bench_mix ${CMAKE_CURRENT_SOURCE_DIR}/bench_mix.cpp)
oklopnik_defaults(bench_mix)
target_link_libraries(bench_mix PRIVATE oklopnik_platform_audio benchmark::benchmark)

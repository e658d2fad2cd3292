add_executable(bench_sprite ${CMAKE_CURRENT_SOURCE_DIR}/bench_sprite.cpp)
oklopnik_defaults(bench_sprite)
target_link_libraries(bench_sprite PRIVATE oklopnik_sprite benchmark::benchmark)

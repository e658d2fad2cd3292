# The computer's strength table, measured with the replay tool. Not a Google Benchmark: it plays
# whole matches and prints a table of its own, with the targets.
add_executable(bench_opponent ${CMAKE_CURRENT_SOURCE_DIR}/bench_opponent.cpp)
oklopnik_defaults(bench_opponent)
target_include_directories(bench_opponent PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(
  bench_opponent PRIVATE OKLOPNIK_REPLAY_PATH="$<TARGET_FILE:replay>"
                         OKLOPNIK_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
target_link_libraries(bench_opponent PRIVATE oklopnik_opponent oklopnik_platform_headless
                                             Threads::Threads)
add_dependencies(bench_opponent replay)

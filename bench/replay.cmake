# replay's cost of its script's length: the tool itself, run on scripts it writes for itself.
add_executable(bench_replay ${CMAKE_CURRENT_SOURCE_DIR}/bench_replay.cpp)
oklopnik_defaults(bench_replay)
target_include_directories(bench_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(
  bench_replay PRIVATE OKLOPNIK_REPLAY_PATH="$<TARGET_FILE:replay>"
                       OKLOPNIK_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
target_link_libraries(bench_replay PRIVATE benchmark::benchmark)
add_dependencies(bench_replay replay)

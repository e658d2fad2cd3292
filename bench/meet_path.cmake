# Games by a code across NAT routers in network namespaces, directly and through the relay: the
# time to the first tick, the relay's added round trip, the bytes each way. Not a Google
# Benchmark: it times whole games of the support layer's network peer; root only (it says so and
# ends well without).
add_executable(bench_meet_path ${CMAKE_CURRENT_SOURCE_DIR}/bench_meet_path.cpp)
oklopnik_defaults(bench_meet_path)
target_compile_definitions(bench_meet_path PRIVATE OKLOPNIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(bench_meet_path PRIVATE oklopnik_test_support)
add_dependencies(bench_meet_path oklopnik_net_peer)

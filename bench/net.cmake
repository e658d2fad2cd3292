# Network play through a relay with round trips and losses of our choosing: the delay chosen and
# what it adds, the CPU over local play, the bytes each way, the late frames. Not a Google
# Benchmark: it times whole processes, the support layer's network peer.
add_executable(bench_net ${CMAKE_CURRENT_SOURCE_DIR}/bench_net.cpp)
oklopnik_defaults(bench_net)
target_link_libraries(bench_net PRIVATE oklopnik_test_support)
add_dependencies(bench_net oklopnik_net_peer)

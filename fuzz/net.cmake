# The network layer's packet reader and the lockstep's books behind it: no network, no ENet.
oklopnik_fuzzer(fuzz_net_packet ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_net_packet.cpp)
target_link_libraries(fuzz_net_packet PRIVATE oklopnik_net)

# The rotation's speed comes from code the compiler vectorizes, and GCC 12's optimizer has been
# seen to drop a rounding there that an unoptimized or sanitized build keeps. So the same tests
# run again against the sprite code compiled as a release build compiles it, optimized and
# without sanitizer instrumentation.
oklopnik_library_again(oklopnik_sprite_optimized oklopnik_sprite UNSANITIZED OPTIONS -O2)
oklopnik_test_program(sprite_optimized_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/matrix4_test.cpp
                      ${CMAKE_CURRENT_SOURCE_DIR}/rotate_test.cpp)
target_link_libraries(sprite_optimized_unit_tests PRIVATE oklopnik_sprite_optimized
                                                          oklopnik_test_support)
gtest_discover_tests(sprite_optimized_unit_tests TEST_PREFIX "optimized." PROPERTIES LABELS unit
                     DISCOVERY_TIMEOUT 60)

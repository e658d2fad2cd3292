# The rotation's speed comes from code the compiler vectorizes, and GCC 12's optimizer has been
# seen to drop a rounding there that an unoptimized or sanitized build keeps. So the same tests
# run once more against the sprite code compiled as a release build compiles it: optimized and
# without sanitizer instrumentation.
add_library(oklopnik_sprite_optimized STATIC)
get_target_property(sprite_sources_for_tests oklopnik_sprite SOURCES)
target_sources(oklopnik_sprite_optimized PRIVATE ${sprite_sources_for_tests})
get_target_property(sprite_options oklopnik_sprite COMPILE_OPTIONS)
list(FILTER sprite_options EXCLUDE REGEX "sanitize")
set_property(TARGET oklopnik_sprite_optimized PROPERTY COMPILE_OPTIONS ${sprite_options} -O2)
target_include_directories(oklopnik_sprite_optimized PUBLIC ${PROJECT_SOURCE_DIR}/src)

add_executable(sprite_optimized_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/matrix4_test.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/rotate_test.cpp)
oklopnik_defaults(sprite_optimized_unit_tests)
target_compile_definitions(sprite_optimized_unit_tests PRIVATE ${OKLOPNIK_TEST_DEFINITIONS})
target_link_libraries(sprite_optimized_unit_tests PRIVATE oklopnik_sprite_optimized GTest::gtest
                                                          GTest::gtest_main)
gtest_discover_tests(sprite_optimized_unit_tests TEST_PREFIX "optimized." PROPERTIES LABELS unit
                     DISCOVERY_TIMEOUT 60)

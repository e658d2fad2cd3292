# The rotation's speed comes from code the compiler vectorizes, and GCC 12's optimizer has been
# seen to drop a rounding there that an unoptimized or sanitized build keeps. So the same tests
# run again against the sprite code compiled as a release build compiles it, optimized and
# without sanitizer instrumentation.
get_target_property(sprite_sources_for_tests oklopnik_sprite SOURCES)
get_target_property(sprite_options oklopnik_sprite COMPILE_OPTIONS)
list(FILTER sprite_options EXCLUDE REGEX "sanitize")

set(library oklopnik_sprite_optimized)
list(TRANSFORM sprite_sources_for_tests PREPEND ${PROJECT_SOURCE_DIR}/src/sprite/)
add_library(${library} STATIC ${sprite_sources_for_tests})
set_property(TARGET ${library} PROPERTY COMPILE_OPTIONS ${sprite_options} -O2)
target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/src)

add_executable(sprite_optimized_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/matrix4_test.cpp
                                           ${CMAKE_CURRENT_SOURCE_DIR}/rotate_test.cpp)
oklopnik_defaults(sprite_optimized_unit_tests)
target_compile_definitions(sprite_optimized_unit_tests PRIVATE ${OKLOPNIK_TEST_DEFINITIONS})
target_link_libraries(sprite_optimized_unit_tests PRIVATE ${library} oklopnik_test_support GTest::gtest
                                                          GTest::gtest_main)
gtest_discover_tests(sprite_optimized_unit_tests TEST_PREFIX "optimized." PROPERTIES LABELS unit
                     DISCOVERY_TIMEOUT 60)

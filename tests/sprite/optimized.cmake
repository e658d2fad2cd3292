# The rotation's speed comes from code the compiler vectorizes, and GCC 12's optimizer has been
# seen to drop a rounding there that an unoptimized or sanitized build keeps. So the same tests
# run again against the sprite code compiled as a release build compiles it, optimized and
# without sanitizer instrumentation: once as shipped (on x86 with the AVX2 variant chosen at run
# time where the processor has it) and once with the baseline variant alone.
get_target_property(sprite_sources_for_tests oklopnik_sprite SOURCES)
get_target_property(sprite_options oklopnik_sprite COMPILE_OPTIONS)
list(FILTER sprite_options EXCLUDE REGEX "sanitize")

foreach(variant optimized baseline)
  set(library oklopnik_sprite_${variant})
  add_library(${library} STATIC ${sprite_sources_for_tests})
  set_property(TARGET ${library} PROPERTY COMPILE_OPTIONS ${sprite_options} -O2)
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(variant STREQUAL "baseline")
    target_compile_definitions(${library} PRIVATE OKLOPNIK_SPRITE_BASELINE_ONLY)
  endif()

  set(tests sprite_${variant}_unit_tests)
  add_executable(${tests} ${CMAKE_CURRENT_SOURCE_DIR}/matrix4_test.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/rotate_test.cpp)
  oklopnik_defaults(${tests})
  target_compile_definitions(${tests} PRIVATE ${OKLOPNIK_TEST_DEFINITIONS})
  target_link_libraries(${tests} PRIVATE ${library} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${tests} TEST_PREFIX "${variant}." PROPERTIES LABELS unit
                       DISCOVERY_TIMEOUT 60)
endforeach()

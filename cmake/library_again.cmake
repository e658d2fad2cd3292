# A library of ours built again, as another target, from the same sources with other flags: the
# fuzzers' PNG decoder with its CRC test switched off, the sprite code as a release build
# compiles it for the tests that watch the optimizer.
#
#   oklopnik_library_again(NAME FROM [UNSANITIZED] [DEFINITIONS ...] [OPTIONS ...])
#
# NAME links what FROM links. UNSANITIZED leaves out the sanitizer flags that the build adds to
# every target.
function(oklopnik_library_again name from)
  cmake_parse_arguments(ARG "UNSANITIZED" "" "DEFINITIONS;OPTIONS" ${ARGN})
  get_target_property(sources ${from} SOURCES)
  get_target_property(folder ${from} SOURCE_DIR)
  set(paths)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    list(APPEND paths ${source})
  endforeach()
  add_library(${name} STATIC ${paths})
  get_target_property(options ${from} COMPILE_OPTIONS)
  if(ARG_UNSANITIZED)
    list(FILTER options EXCLUDE REGEX "sanitize")
  endif()
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS ${options} ${ARG_OPTIONS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  get_target_property(libraries ${from} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${name} PUBLIC ${libraries})
  endif()
endfunction()

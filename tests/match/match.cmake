# The trace tests run the replay tool; the window test runs the game itself and compares its
# window with screens from the replay tool.
if(TARGET match_unit_tests)
  add_dependencies(match_unit_tests replay)
endif()
if(TARGET match_e2e_tests)
  add_dependencies(match_e2e_tests oklopnik replay)
endif()

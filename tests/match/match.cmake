# The trace tests run the replay tool, and the window test the game itself.
if(TARGET match_unit_tests)
  add_dependencies(match_unit_tests replay)
endif()
if(TARGET match_e2e_tests)
  add_dependencies(match_e2e_tests oklopnik)
endif()

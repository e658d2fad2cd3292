# The strength and replay tests run the replay tool, the argument tests the game binary, the
# window test the game on Xvfb.
if(TARGET opponent_unit_tests)
  add_dependencies(opponent_unit_tests oklopnik replay)
endif()
if(TARGET opponent_e2e_tests)
  add_dependencies(opponent_e2e_tests oklopnik replay)
endif()

# The SDL backend's checks. They need SDL's headers and the SDL backend itself, so they are built
# apart from the platform unit executable (which links the headless backend); their file names keep
# them out of its *_test.cpp glob.

add_executable(platform_sdl_unit_checks sdl_keymap_check.cpp sdl_controls_check.cpp)
oklopnik_defaults(platform_sdl_unit_checks)
target_compile_definitions(platform_sdl_unit_checks PRIVATE ${OKLOPNIK_TEST_DEFINITIONS})
target_link_libraries(platform_sdl_unit_checks PRIVATE oklopnik_platform_sdl GTest::gtest
                                                       GTest::gtest_main)
gtest_discover_tests(platform_sdl_unit_checks PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# A small program on the SDL backend that draws a known picture and reports the keys it reads.
add_executable(oklopnik_sdl_probe sdl_probe.cpp)
oklopnik_defaults(oklopnik_sdl_probe)
target_link_libraries(oklopnik_sdl_probe PRIVATE oklopnik_platform_sdl)

# The probe in a real window under Xvfb, driven by xdotool and read back with xwd; and the game
# itself with its X server killed under it.
# The same probe with virtual pads made inside it, the controls file under the probe and the game,
# and the controls tool.
add_executable(platform_sdl_e2e_checks sdl_window_e2e_check.cpp display_loss_e2e_check.cpp
                                       sdl_pads_e2e_check.cpp sdl_controls_e2e_check.cpp)
oklopnik_defaults(platform_sdl_e2e_checks)
add_dependencies(platform_sdl_e2e_checks oklopnik_sdl_probe oklopnik controls)
target_compile_definitions(platform_sdl_e2e_checks PRIVATE ${OKLOPNIK_TEST_DEFINITIONS}
                           OKLOPNIK_SDL_PROBE="$<TARGET_FILE:oklopnik_sdl_probe>"
                           OKLOPNIK_CONTROLS_TOOL="$<TARGET_FILE:controls>")
target_link_libraries(platform_sdl_e2e_checks PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(platform_sdl_e2e_checks PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)

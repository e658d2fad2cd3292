# screens: the game's own screens drawn headless, and replay's screens, as PNG pictures for the
# documentation (scripts/pictures). Not installed. The keyboard's table is the SDL backend's, for
# the names of the default keys; nothing of SDL but its names is used.
add_executable(screens ${CMAKE_CURRENT_LIST_DIR}/screens.cpp
                       ${PROJECT_SOURCE_DIR}/src/platform/sdl/keymap.cpp)
oklopnik_defaults(screens)
target_link_libraries(screens PRIVATE oklopnik_front oklopnik_platform_headless SDL2::SDL2
                                      ZLIB::ZLIB)

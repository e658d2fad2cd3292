# controls: shows the bindings in force and names keys and pad inputs as they are pressed, in a
# window of the game's own backend.
add_executable(controls ${CMAKE_CURRENT_LIST_DIR}/controls.cpp)
oklopnik_defaults(controls)
target_link_libraries(controls PRIVATE oklopnik_platform_sdl)
oklopnik_install_tool(controls)

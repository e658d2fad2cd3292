add_executable(replay ${CMAKE_CURRENT_LIST_DIR}/replay.cpp)
oklopnik_defaults(replay)
target_link_libraries(replay PRIVATE oklopnik_driver
                                     oklopnik_platform_headless oklopnik_tool_pam)
oklopnik_install_tool(replay)

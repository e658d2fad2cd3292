# imgdump: a picture through loadImage on the headless screen, out as PAM or as the raw block.
add_executable(imgdump ${CMAKE_CURRENT_LIST_DIR}/imgdump.cpp)
oklopnik_defaults(imgdump)
target_link_libraries(imgdump PRIVATE oklopnik_image oklopnik_platform_headless oklopnik_tool_pam)
oklopnik_install_tool(imgdump)

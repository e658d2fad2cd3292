# The PAM writer that imgdump and replay share.
add_library(oklopnik_tool_pam STATIC ${CMAKE_CURRENT_LIST_DIR}/pam.cpp)
oklopnik_defaults(oklopnik_tool_pam)

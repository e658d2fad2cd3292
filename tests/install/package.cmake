# The Debian package's checks have a label of their own, `package`: making the package takes a
# while, and `ctest -LE package` leaves it out. Their file name keeps them out of the unit glob.
add_executable(install_package_checks ${CMAKE_CURRENT_SOURCE_DIR}/package_check.cpp)
oklopnik_defaults(install_package_checks)
add_dependencies(install_package_checks ${oklopnik_installed})
target_compile_definitions(install_package_checks PRIVATE ${OKLOPNIK_TEST_DEFINITIONS}
                                                          ${OKLOPNIK_INSTALL_TEST_DEFINITIONS})
target_link_libraries(install_package_checks PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(install_package_checks PROPERTIES LABELS package DISCOVERY_TIMEOUT 60)

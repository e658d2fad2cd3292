# `cpack -G DEB` in a build folder (or scripts/package, which builds in Release first) makes the
# Debian package of what cmake/install.cmake installs, under /usr. Its dependencies come from
# dpkg-shlibdeps on the installed programs, never from a list kept by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oklopnik)
set(CPACK_PACKAGE_VENDOR "The Oklopnik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tank duel for two players at one keyboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Two tanks, green and blue, drive and shoot inside a walled arena with a bird
in the middle. Hit the other tank with a shot and you win; shoot the bird, or
drive onto it, and you lose. Both players share one keyboard.
The package also holds oklopnik-imgdump, which writes a picture as the game
loads it, and oklopnik-replay, which runs the game without a window from a
script of keys.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package's own launcher in /usr/games in place of the one in /usr/bin (cmake/install.cmake);
# every component but `launcher` goes into the one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL game debian_games)

# Who answers for the package; a distributor building their own sets it on the command line.
set(OKLOPNIK_PACKAGE_MAINTAINER "Oklopnik developers <oklopnik@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OKLOPNIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

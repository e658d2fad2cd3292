# Where `cmake --install` puts the game (any prefix; DESTDIR honoured):
#
#   bin/oklopnik                      the launcher: starts the game in share/oklopnik/
#   bin/oklopnik-<tool>               each tool, under a name that cannot clash with others'
#   libexec/oklopnik/oklopnik         the game binary itself, as built
#   share/oklopnik/*.bmp, *.wav       the eight sprites and the eight sounds
#   share/applications/, share/metainfo/, share/icons/hicolor/NxN/apps/   the menu entry
#   share/man/man6/, share/man/man1/  the man pages; share/doc/oklopnik/ copyright and changelog
#   share/doc/oklopnik/examples/      controls.txt, the controls file with every default
#
# The game reads its sprites and sounds from the working directory and must keep doing so (a player
# can run the binary in a folder of their own), hence the launcher rather than a path compiled in.
include(GNUInstallDirs)
# What is not named otherwise is the game's own install component.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

# The name desktops and software centres know the game by: the menu entry's and the metainfo's
# file names and the AppStream id. Change it here once the project has a home of its own.
set(OKLOPNIK_APP_ID io.github.oklopnik.oklopnik)
set(OKLOPNIK_ICON_NAME oklopnik)
set(OKLOPNIK_ICON_SIZES 32 48 64 128 256)
set(OKLOPNIK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

find_program(OKLOPNIK_GZIP gzip REQUIRED)

# Directories made by the install are 0755 whatever the umask, as packages want them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Everything the install copies out of the build tree, so that tests that install can depend on it.
set_property(GLOBAL PROPERTY OKLOPNIK_INSTALLED_TARGETS "")

# SOURCE compressed into OUTPUT.gz at build time by the target TARGET, the way Debian packages
# want their man pages and changelogs: gzip -9 without a name or time stamp, so the same source
# always gives the same bytes.
function(oklopnik_gzip target source output)
  add_custom_command(
    OUTPUT ${output}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    COMMAND ${OKLOPNIK_GZIP} -9nf ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output}.gz)
  set_property(GLOBAL APPEND PROPERTY OKLOPNIK_INSTALLED_TARGETS ${target})
endfunction()

# The page packaging/man/NAME, with @PROJECT_VERSION@ filled in, installed into the man section
# that its file name ends in.
function(oklopnik_install_man_page name)
  string(REGEX MATCH "[0-9]$" section ${name})
  configure_file(${OKLOPNIK_PACKAGING_DIR}/man/${name} ${PROJECT_BINARY_DIR}/man-source/${name}
                 @ONLY)
  string(MAKE_C_IDENTIFIER "man_${name}" target)
  set(page ${PROJECT_BINARY_DIR}/man/${name})
  oklopnik_gzip(${target} ${PROJECT_BINARY_DIR}/man-source/${name} ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# The built program of a target, installed as DESTINATION/NAME and stripped by `--strip` and by
# CPack like the targets that install(TARGETS) installs.
function(oklopnik_install_program target destination name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${destination} RENAME ${name})
  if(IS_ABSOLUTE ${destination})
    set(installed "${destination}/${name}")
  else()
    set(installed "\${CMAKE_INSTALL_PREFIX}/${destination}/${name}")
  endif()
  if(CMAKE_STRIP)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}${installed}\")
endif()")
  endif()
  set_property(GLOBAL APPEND PROPERTY OKLOPNIK_INSTALLED_TARGETS ${target})
endfunction()

# A tool of tools/ installed as bin/oklopnik-TOOL, with its man page packaging/man/oklopnik-TOOL.1.
# A new tool is installed by one line in its tools/<tool>.cmake, after its add_executable:
#   oklopnik_install_tool(controls)
function(oklopnik_install_tool tool)
  oklopnik_install_program(${tool} ${CMAKE_INSTALL_BINDIR} oklopnik-${tool})
  if(EXISTS ${OKLOPNIK_PACKAGING_DIR}/man/oklopnik-${tool}.1)
    oklopnik_install_man_page(oklopnik-${tool}.1)
  else()
    message(AUTHOR_WARNING "oklopnik-${tool} has no man page: "
                           "write packaging/man/oklopnik-${tool}.1")
  endif()
endfunction()

# bin/oklopnik in DIRECTORY, configured with the paths from there to the game and its sprites, in
# the install component COMPONENT (with EXCLUDE_FROM_ALL when the last argument says so).
function(oklopnik_install_launcher directory game_dir sprite_dir component exclude)
  set(prefix ${CMAKE_INSTALL_PREFIX})
  file(RELATIVE_PATH OKLOPNIK_SPRITES_FROM_BIN ${prefix}/${directory} ${prefix}/${sprite_dir})
  file(RELATIVE_PATH OKLOPNIK_GAME_FROM_BIN ${prefix}/${directory} ${prefix}/${game_dir}/oklopnik)
  foreach(path IN ITEMS "${OKLOPNIK_SPRITES_FROM_BIN}" "${OKLOPNIK_GAME_FROM_BIN}")
    if(path MATCHES "[\"$`\\\n]" OR IS_ABSOLUTE "${path}")
      message(FATAL_ERROR "The launcher cannot reach ${path} from ${directory}: keep the install "
                          "directories relative and free of quotes and $")
    endif()
  endforeach()
  set(launcher ${PROJECT_BINARY_DIR}/launcher/${component}/oklopnik)
  configure_file(${OKLOPNIK_PACKAGING_DIR}/oklopnik.sh.in ${launcher} @ONLY)
  install(PROGRAMS ${launcher} DESTINATION ${directory} COMPONENT ${component} ${exclude})
endfunction()

# The game, its sprites and sounds, the launcher, the menu entry with its icons, the metainfo, the game's man
# page and the package's documents. Called once the game's target exists.
function(oklopnik_install_game)
  set(game_dir ${CMAKE_INSTALL_LIBEXECDIR}/oklopnik)
  set(sprite_dir ${CMAKE_INSTALL_DATADIR}/oklopnik)
  oklopnik_install_program(oklopnik ${game_dir} oklopnik)

  # The sixteen files the game loads, and nothing else that may lie in assets/.
  set(sprites tank tank2 tank3 tank4 ptica blok metak blok2)
  list(TRANSFORM sprites PREPEND ${PROJECT_SOURCE_DIR}/assets/)
  list(TRANSFORM sprites APPEND .bmp)
  set(sounds fire shot_wall explosion bird tanks_touch tank_wall engine start)
  list(TRANSFORM sounds PREPEND ${PROJECT_SOURCE_DIR}/assets/)
  list(TRANSFORM sounds APPEND .wav)
  install(FILES ${sprites} ${sounds} DESTINATION ${sprite_dir})

  # The launcher finds both folders from its own place, by paths relative to it, so the installed
  # tree keeps working wherever it is moved. Debian keeps the programs of a package of section
  # games in /usr/games (lintian calls anything else an error), so the package takes a second copy
  # made for games/ from the component debian_games, which a plain install leaves out.
  oklopnik_install_launcher(${CMAKE_INSTALL_BINDIR} ${game_dir} ${sprite_dir} launcher "")
  oklopnik_install_launcher(games ${game_dir} ${sprite_dir} debian_games EXCLUDE_FROM_ALL)

  install(
    FILES ${OKLOPNIK_PACKAGING_DIR}/oklopnik.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME ${OKLOPNIK_APP_ID}.desktop)
  configure_file(${OKLOPNIK_PACKAGING_DIR}/oklopnik.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/metainfo/${OKLOPNIK_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/metainfo/${OKLOPNIK_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icons: the green tank of the sprite art, scaled up to the nearest pixel by assetgen.
  set(icons "")
  foreach(size IN LISTS OKLOPNIK_ICON_SIZES)
    set(folder ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
    add_custom_command(
      OUTPUT ${folder}/${OKLOPNIK_ICON_NAME}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND assetgen --icon ${PROJECT_SOURCE_DIR}/assets/src/tank.txt tank.bmp ${size}
              ${folder}/${OKLOPNIK_ICON_NAME}.png
      DEPENDS assetgen ${PROJECT_SOURCE_DIR}/assets/src/tank.txt
      COMMENT "Drawing the ${size} x ${size} icon"
      VERBATIM)
    list(APPEND icons ${folder}/${OKLOPNIK_ICON_NAME}.png)
    install(FILES ${folder}/${OKLOPNIK_ICON_NAME}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${icons})
  set_property(GLOBAL APPEND PROPERTY OKLOPNIK_INSTALLED_TARGETS icons)

  oklopnik_install_man_page(oklopnik.6)

  install(
    FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    RENAME copyright)
  install(FILES ${OKLOPNIK_PACKAGING_DIR}/controls.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The Debian changelog: a package whose version has no Debian revision keeps it here.
  oklopnik_gzip(changelog ${OKLOPNIK_PACKAGING_DIR}/changelog ${PROJECT_BINARY_DIR}/doc/changelog)
  install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()

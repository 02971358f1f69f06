# Install and package. The game loads its images from its working directory,
# so the real binary goes under libexec/tarvello/ and the command is a
# launcher that changes into the images' folder (found relative to itself, so
# any prefix works) and starts it there. The benchmark is installed the same
# way: tarvello-bench, a launcher that starts libexec/tarvello/tarvello_bench
# on the installed images.
#
# Two layouts, each an install component:
#   prefix  what `cmake --install` puts into any prefix: bin/tarvello,
#           bin/tarvello-bench and share/tarvello/ (GNUInstallDirs' folders),
#           a desktop entry naming the launcher and the icon by their full
#           paths
#   games   the Debian package's, as Debian places a game: /usr/games/tarvello,
#           /usr/games/tarvello-bench, /usr/share/games/tarvello/, a desktop
#           entry naming both by name; left out of a plain `cmake --install`,
#           made by `cpack -G DEB`
# Both put the game and the benchmark themselves under libexec/tarvello/, the
# internal binaries' folder of the FHS that Debian Policy follows.
include(GNUInstallDirs)

foreach(dir BINDIR LIBEXECDIR DATAROOTDIR DATADIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix: the "
      "launcher finds the game and its images from its own place")
  endif()
endforeach()

set(TARVELLO_ICON_SIZES 32 48 64 128 256)
# The package's revision of this version; a new one for a change to the
# packaging alone.
set(TARVELLO_DEB_RELEASE 1)
set(TARVELLO_DEB_VERSION ${PROJECT_VERSION}-${TARVELLO_DEB_RELEASE})
set(TARVELLO_MAINTAINER "Tarvello test developers <tarvello@example.org>")

# ------------------------------------------------------------ files built

# The changelog records every version; its latest entry must be this one.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/changelog.Debian TARVELLO_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TARVELLO_CHANGELOG_TOP MATCHES "^tarvello \\(${TARVELLO_DEB_VERSION}\\) ")
  message(FATAL_ERROR "cmake/changelog.Debian does not begin with an entry for "
    "${TARVELLO_DEB_VERSION}: add one for the new version")
endif()

# The machine-readable copyright file, its licence text taken from LICENSE:
# the copyright line, and the permission text, indented, an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TARVELLO_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" TARVELLO_COPYRIGHT "${TARVELLO_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TARVELLO_LICENSE)
string(FIND "${TARVELLO_LICENSE}" "Permission is hereby granted" at)
string(SUBSTRING "${TARVELLO_LICENSE}" ${at} -1 TARVELLO_LICENSE)
string(STRIP "${TARVELLO_LICENSE}" TARVELLO_LICENSE)
string(REGEX REPLACE "\n\n" "\n.\n" TARVELLO_LICENSE "${TARVELLO_LICENSE}")
string(REGEX REPLACE "\n" "\n " TARVELLO_LICENSE "${TARVELLO_LICENSE}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)

configure_file(${PROJECT_SOURCE_DIR}/cmake/tarvello.6.in ${CMAKE_BINARY_DIR}/doc/tarvello.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarvello-bench.6.in ${CMAKE_BINARY_DIR}/doc/tarvello-bench.6
  @ONLY)

# Compressed as Debian compresses them: gzip -9, no name or time inside.
find_program(TARVELLO_GZIP gzip REQUIRED)
set(TARVELLO_GZIPPED)
foreach(pair "tarvello.6|${CMAKE_BINARY_DIR}/doc/tarvello.6"
    "tarvello-bench.6|${CMAKE_BINARY_DIR}/doc/tarvello-bench.6"
    "changelog.Debian|${PROJECT_SOURCE_DIR}/cmake/changelog.Debian")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 from)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${name}.gz
    COMMAND ${TARVELLO_GZIP} -9nc ${from} > ${CMAKE_BINARY_DIR}/doc/${name}.gz
    DEPENDS ${from} VERBATIM)
  list(APPEND TARVELLO_GZIPPED ${CMAKE_BINARY_DIR}/doc/${name}.gz)
endforeach()
add_custom_target(tarvello_docs ALL DEPENDS ${TARVELLO_GZIPPED})

# ------------------------------------------------------------ the layouts

# tarvello_note_new_folders(DIR...): before the prefix install puts a file in
# place, notes each of these folders under the prefix (and each folder above
# it) that is not there yet; tarvello_list_new_folders() then adds those the
# install made to its list, each with a trailing slash, so that the uninstall
# removes them once empty and leaves every folder that was there before.
function(tarvello_note_new_folders)
  install(CODE "
    foreach(tarvello_rel ${ARGN})
      cmake_path(SET tarvello_dir NORMALIZE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${tarvello_rel}\")
      while(tarvello_dir AND NOT IS_DIRECTORY \"\${tarvello_dir}\")
        list(APPEND tarvello_new_folders \"\${tarvello_dir}\")
        cmake_path(GET tarvello_dir PARENT_PATH tarvello_dir)
      endwhile()
    endforeach()
  " COMPONENT prefix)
endfunction()
function(tarvello_list_new_folders)
  install(CODE "
    list(REMOVE_DUPLICATES tarvello_new_folders)
    foreach(tarvello_dir \${tarvello_new_folders})
      if(IS_DIRECTORY \"\${tarvello_dir}\")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${tarvello_dir}/\")
      endif()
    endforeach()
  " COMPONENT prefix)
endfunction()

# tarvello_layout(COMPONENT c BIN dir LIBEXEC dir DATA dir SHARE dir MAN dir
# DOC dir): the launchers in BIN, the game and the benchmark in
# LIBEXEC/tarvello, the images in DATA, the icons under SHARE, the manual
# pages under MAN.
function(tarvello_layout)
  cmake_parse_arguments(L "" "COMPONENT;BIN;LIBEXEC;DATA;SHARE;MAN;DOC" "" ${ARGN})
  set(to COMPONENT ${L_COMPONENT})
  if(NOT L_COMPONENT STREQUAL "prefix")
    list(APPEND to EXCLUDE_FROM_ALL)
  endif()
  set(TARVELLO_DATA_DIR ${L_DATA})
  set(TARVELLO_GAME_DIR ${L_LIBEXEC}/tarvello)
  file(RELATIVE_PATH TARVELLO_BIN_TO_PREFIX /prefix/${L_BIN} /prefix)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.sh.in
    ${CMAKE_BINARY_DIR}/launcher/${L_COMPONENT}/tarvello @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/bench-launcher.sh.in
    ${CMAKE_BINARY_DIR}/launcher/${L_COMPONENT}/tarvello-bench @ONLY)

  # The prefix install lists the folders it makes, for the uninstall.
  if(L_COMPONENT STREQUAL "prefix")
    set(folders ${L_BIN} ${TARVELLO_GAME_DIR} ${L_DATA} ${L_MAN}/man6 ${L_DOC}
      ${L_SHARE}/applications)
    foreach(size ${TARVELLO_ICON_SIZES})
      list(APPEND folders ${L_SHARE}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    tarvello_note_new_folders(${folders})
  endif()

  install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/${L_COMPONENT}/tarvello
    ${CMAKE_BINARY_DIR}/launcher/${L_COMPONENT}/tarvello-bench DESTINATION ${L_BIN} ${to})
  install(TARGETS tarvello tarvello_bench RUNTIME DESTINATION ${TARVELLO_GAME_DIR} ${to})
  install(FILES
    ${PROJECT_SOURCE_DIR}/assets/wall.bmp
    ${PROJECT_SOURCE_DIR}/assets/player.bmp
    ${PROJECT_SOURCE_DIR}/assets/cross.bmp
    ${PROJECT_SOURCE_DIR}/assets/grass.bmp
    DESTINATION ${L_DATA} ${to})
  foreach(size ${TARVELLO_ICON_SIZES})
    install(FILES ${PROJECT_SOURCE_DIR}/assets/tarvello-${size}.png
      DESTINATION ${L_SHARE}/icons/hicolor/${size}x${size}/apps RENAME tarvello.png ${to})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/doc/tarvello.6.gz ${CMAKE_BINARY_DIR}/doc/tarvello-bench.6.gz
    DESTINATION ${L_MAN}/man6 ${to})
  install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
    DESTINATION ${L_DOC} ${to})
endfunction()

tarvello_layout(COMPONENT prefix BIN ${CMAKE_INSTALL_BINDIR} LIBEXEC ${CMAKE_INSTALL_LIBEXECDIR}
  DATA ${CMAKE_INSTALL_DATADIR}/tarvello SHARE ${CMAKE_INSTALL_DATAROOTDIR}
  MAN ${CMAKE_INSTALL_MANDIR} DOC ${CMAKE_INSTALL_DOCDIR})
# Debian Policy's folders for a game, fixed whatever the prefix layout's
# folders are set to; the package installs under /usr.
tarvello_layout(COMPONENT games BIN games LIBEXEC libexec DATA share/games/tarvello
  SHARE share MAN share/man DOC share/doc/tarvello)

# The package's desktop entry names the command and the icon by name: both
# are where the desktop looks for them (/usr/games on PATH, the hicolor icon
# theme).
set(TARVELLO_EXEC tarvello)
set(TARVELLO_TRY_EXEC tarvello)
set(TARVELLO_ICON tarvello)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarvello.desktop.in
  ${CMAKE_BINARY_DIR}/games/tarvello.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/games/tarvello.desktop
  DESTINATION share/applications COMPONENT games EXCLUDE_FROM_ALL)
# Each override says why, in the file itself.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION share/lintian/overrides
  RENAME tarvello COMPONENT games EXCLUDE_FROM_ALL)

# A prefix install's entry names them by their full paths, which are known
# only when installing (`cmake --install --prefix` may move them), so it is
# written then.
install(CODE "
  set(launcher \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarvello\")
  set(TARVELLO_EXEC \"\\\"\${launcher}\\\"\")
  set(TARVELLO_TRY_EXEC \"\${launcher}\")
  set(TARVELLO_ICON
    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/64x64/apps/tarvello.png\")
  set(entry_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications\")
  file(READ \"${PROJECT_SOURCE_DIR}/cmake/tarvello.desktop.in\" entry)
  string(CONFIGURE \"\${entry}\" entry @ONLY)
  message(STATUS \"Installing: \${entry_dir}/tarvello.desktop\")
  file(MAKE_DIRECTORY \"\${entry_dir}\")
  file(WRITE \"\${entry_dir}/tarvello.desktop\" \"\${entry}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry_dir}/tarvello.desktop\")
" COMPONENT prefix)

tarvello_list_new_folders()

# Removes what the last `cmake --install` of this build put in place (its
# list is build/install_manifest.txt): its files, then the folders it made,
# once empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

# ------------------------------------------------------------ the package

# The package is the games component alone. CPack installs a component into
# its own staging folder and lists it in install_manifest_games.txt, so the
# list of a real install, build/install_manifest.txt, stays as it was.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvello)
set(CPACK_PACKAGE_CONTACT "${TARVELLO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A player walks over a grass field, fires bullets that push crates and burst\ninto sparks, and aims a laser sight; collisions are found through a picture.\nIts benchmark, tarvello-bench, times the game's tick on scripted scenes and\nplays a crowd of a million crates live.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL games)
set(CPACK_DEBIAN_GAMES_PACKAGE_NAME tarvello)
# The component's description is the package's long description; CPack puts
# the summary before it.
set(CPACK_COMPONENT_GAMES_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARVELLO_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# dpkg-shlibdeps reads the libraries the game links and names their packages:
# liballegro4.4 among them, with the version its symbols need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack-options.cmake.in
  ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)
include(CPack)

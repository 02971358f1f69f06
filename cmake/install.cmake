# Install and package. The game loads its images from its working directory,
# so the real binary goes under libexec/tarvello/ and bin/tarvello is a
# launcher that changes into share/tarvello/ (found relative to itself, so
# any prefix works) and starts it there. `cpack -G DEB` makes the package.
include(GNUInstallDirs)

foreach(dir BINDIR LIBEXECDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix: the "
      "launcher finds the game and its images from its own place")
  endif()
endforeach()

set(TARVELLO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tarvello)
set(TARVELLO_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tarvello)
set(TARVELLO_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
file(RELATIVE_PATH TARVELLO_BIN_TO_PREFIX /prefix/${CMAKE_INSTALL_BINDIR} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.sh.in
  ${CMAKE_BINARY_DIR}/launcher/tarvello @ONLY)

install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/tarvello DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarvello RUNTIME DESTINATION ${TARVELLO_GAME_DIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/assets/wall.bmp
  ${PROJECT_SOURCE_DIR}/assets/player.bmp
  ${PROJECT_SOURCE_DIR}/assets/cross.bmp
  ${PROJECT_SOURCE_DIR}/assets/grass.bmp
  DESTINATION ${TARVELLO_DATA_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/tarvello.png DESTINATION ${TARVELLO_ICON_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvello
  RENAME copyright)

# The desktop entry names the launcher and the icon by their full paths,
# which are known only when installing (`cmake --install --prefix` may move
# them), so it is written then.
install(CODE "
  set(TARVELLO_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarvello\")
  set(TARVELLO_ICON \"\${CMAKE_INSTALL_PREFIX}/${TARVELLO_ICON_DIR}/tarvello.png\")
  set(entry_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  file(READ \"${PROJECT_SOURCE_DIR}/cmake/tarvello.desktop.in\" entry)
  string(CONFIGURE \"\${entry}\" entry @ONLY)
  message(STATUS \"Installing: \${entry_dir}/tarvello.desktop\")
  file(MAKE_DIRECTORY \"\${entry_dir}\")
  file(WRITE \"\${entry_dir}/tarvello.desktop\" \"\${entry}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry_dir}/tarvello.desktop\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvello)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "Tarvello test developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "small real-time 2D game-engine test seen from above")
set(CPACK_PACKAGE_DESCRIPTION
  "A player walks over a grass field, fires bullets that push crates and burst\ninto sparks, and aims a laser sight; collisions are found through a picture.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# dpkg-shlibdeps reads the libraries the game links and names their packages:
# liballegro4.4 among them, with the version its symbols need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# Debian's build flags, as its packages are built: dpkg-buildflags with every
# hardening feature on (its CPPFLAGS, CFLAGS, CXXFLAGS and LDFLAGS), and every
# program a position-independent executable.
#
# CMake reads CFLAGS, CXXFLAGS and LDFLAGS from the environment once, on the
# first configuration, and CPPFLAGS never, so the flags are asked for here on
# every configuration and put before the build type's own. The build type
# keeps the optimisation level and the debug information (-O and -g are
# taken out): a Debug build stays unoptimised and a Release build at -O3.
# The flags are left out where they do not fit: a Debug build (_FORTIFY_SOURCE
# needs optimisation) and the sanitizer and fuzz builds, whose runtimes do
# their own checks of the same calls.
#
# TARVELLO_BUILDFLAGS=OFF builds without them, as the compiler's defaults
# give.
option(TARVELLO_BUILDFLAGS "Build with dpkg-buildflags' flags, hardening on, where it is there" ON)
string(TOUPPER "${TARVELLO_BUILDFLAGS}" tarvello_value)
if(NOT tarvello_value MATCHES "^(ON|OFF|TRUE|FALSE|YES|NO|Y|N|1|0|)$")
  message(FATAL_ERROR "TARVELLO_BUILDFLAGS: \"${TARVELLO_BUILDFLAGS}\" is not ON or OFF")
endif()

set(TARVELLO_BUILDFLAGS_USED OFF)
find_program(TARVELLO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TARVELLO_BUILDFLAGS)
  message(STATUS "Build flags: the compiler's defaults (TARVELLO_BUILDFLAGS is off)")
elseif(NOT TARVELLO_DPKG_BUILDFLAGS)
  message(STATUS "Build flags: the compiler's defaults (no dpkg-buildflags; dpkg-dev has it)")
elseif(TARVELLO_BUILD_TYPE STREQUAL "DEBUG" OR TARVELLO_SANITIZE OR TARVELLO_TSAN OR TARVELLO_FUZZ)
  message(STATUS "Build flags: the compiler's defaults (a Debug, sanitizer or fuzz build)")
else()
  set(TARVELLO_BUILDFLAGS_USED ON)
  # Hardening in full, whatever else the environment asks of dpkg-buildflags;
  # run in the source folder, whose path its -ffile-prefix-map then maps to
  # ".", so that no object records where the sources were checked out.
  set(tarvello_maint "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${tarvello_maint}"
        ${TARVELLO_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE tarvello_flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE tarvello_status)
    if(NOT tarvello_status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${tarvello_status})")
    endif()
    separate_arguments(tarvello_flags UNIX_COMMAND "${tarvello_flags}")
    list(FILTER tarvello_flags EXCLUDE REGEX "^-(O.*|g.*)$")
    list(JOIN tarvello_flags " " TARVELLO_DEB_${kind})
  endforeach()
  # -fPIE for every object and -pie for every program, whatever the
  # compiler's default (Debian's gcc makes them so already). Not CMake's
  # POSITION_INDEPENDENT_CODE, which compiles the static libraries with
  # -fPIC: code that must allow every global function to be replaced at load
  # time, which the programs they are linked into never do.
  string(APPEND TARVELLO_DEB_CXXFLAGS " -fPIE")
  string(APPEND TARVELLO_DEB_CFLAGS " -fPIE")
  set(CMAKE_C_FLAGS "${TARVELLO_DEB_CPPFLAGS} ${TARVELLO_DEB_CFLAGS} ${CMAKE_C_FLAGS}")
  set(CMAKE_CXX_FLAGS "${TARVELLO_DEB_CPPFLAGS} ${TARVELLO_DEB_CXXFLAGS} ${CMAKE_CXX_FLAGS}")
  foreach(kind SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "${TARVELLO_DEB_LDFLAGS} ${CMAKE_${kind}_LINKER_FLAGS}")
  endforeach()
  set(CMAKE_EXE_LINKER_FLAGS "${TARVELLO_DEB_LDFLAGS} -pie ${CMAKE_EXE_LINKER_FLAGS}")
  message(STATUS "Build flags: dpkg-buildflags' with hardening, and PIE:"
    " ${TARVELLO_DEB_CPPFLAGS} ${TARVELLO_DEB_CXXFLAGS}; linker: ${TARVELLO_DEB_LDFLAGS} -pie")
endif()

# Writes OUT, a header defining TARVELLO_COMMIT: the short hash of the commit
# checked out in SOURCE_DIR, with "-dirty" when tracked files differ from it,
# or "unknown" when SOURCE_DIR is not the top of a git checkout (a source
# folder unpacked inside another checkout is not that checkout's commit).
# Run at every build; the file is rewritten only when the text changes, so an
# unchanged commit rebuilds nothing.
set(commit unknown)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE top_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(top_status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(top_status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
      OUTPUT_VARIABLE hash RESULT_VARIABLE hash_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(hash_status EQUAL 0 AND hash MATCHES "^[0-9a-f]+$")
      set(commit ${hash})
      # Files touched but unchanged are not differences.
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} update-index -q --refresh
        OUTPUT_QUIET ERROR_QUIET)
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} diff-index --quiet HEAD --
        RESULT_VARIABLE dirty ERROR_QUIET)
      if(NOT dirty EQUAL 0)
        set(commit "${commit}-dirty")
      endif()
    endif()
  endif()
endif()
set(text "// Made by bench/commit.cmake at build time.\n#define TARVELLO_COMMIT \"${commit}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()

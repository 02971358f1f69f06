# Removes what an install put in place: every file of its list, then every
# folder the install made (listed with a trailing slash), deepest first, once
# it is empty. A folder that was there before the install stays, empty or
# not, and so does a folder that holds something else now.
#
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
if(NOT MANIFEST)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=LIST -P uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} is not there: nothing was installed from this build "
    "(cmake --install writes it)")
endif()
file(STRINGS "${MANIFEST}" entries)
set(folders)
foreach(f ${entries})
  if(f MATCHES "^(.+)/$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  elseif(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing: ${f}")
    file(REMOVE "${f}")
  endif()
endforeach()
# The deepest first, so that a folder emptied by its children goes too.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(dir ${folders})
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}" AND NOT left)
    message(STATUS "Removing: ${dir}/")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()

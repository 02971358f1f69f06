# Removes what an install put in place: every file of its list, then the
# game's own folders (those named tarvello) that are left empty. Folders it
# may share with other programs (bin/, share/applications/ and the like)
# stay.
#
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
if(NOT MANIFEST)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=LIST -P uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} is not there: nothing was installed from this build "
    "(cmake --install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(folders)
foreach(f ${files})
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing: ${f}")
    file(REMOVE "${f}")
  endif()
  get_filename_component(dir "${f}" DIRECTORY)
  while(dir MATCHES "/tarvello$")
    list(APPEND folders "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# The deepest first, so that a folder emptied by its children goes too.
list(SORT folders ORDER DESCENDING)
foreach(dir ${folders})
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    message(STATUS "Removing: ${dir}/")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()

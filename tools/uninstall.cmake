# Removes what `cmake --install` puts in place for a prefix (and DESTDIR, from
# the environment as for the install): it installs the build once more into a
# scratch folder to learn which files those are, so it needs no record of an
# earlier install and removes nothing else. Of the folders, only the lesson
# folder and the game's documentation folder are its own and go too (when
# nothing else was put in them); the shared ones stay.
#   DESTDIR=... cmake -DBUILD_DIR=build/release -DPREFIX=/usr/local -P tools/uninstall.cmake
if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=DIR -DPREFIX=PREFIX -P uninstall.cmake")
endif()
set(destdir "$ENV{DESTDIR}")
get_filename_component(stage "${BUILD_DIR}/uninstall-stage" ABSOLUTE)
file(REMOVE_RECURSE "${stage}")
set(ENV{DESTDIR} "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
set(ENV{DESTDIR} "${destdir}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not list what the build in ${BUILD_DIR} installs")
endif()

file(GLOB_RECURSE installed RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")
set(own_dirs "")
foreach(path IN LISTS installed)
  set(target "${destdir}/${path}")
  if(path MATCHES "/DRIFTKEY\\.DAT$" OR path MATCHES "/HERSHEY-FONTS-NOTICE$")
    get_filename_component(own_dir "${target}" DIRECTORY)
    list(APPEND own_dirs "${own_dir}")
  endif()
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing: ${target}")
    file(REMOVE "${target}")
  endif()
endforeach()

foreach(own_dir IN LISTS own_dirs)
  if(IS_DIRECTORY "${own_dir}")
    file(GLOB left "${own_dir}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${own_dir}")
    endif()
  endif()
endforeach()

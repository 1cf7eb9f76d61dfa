# Removes what `cmake --install` puts in place for a prefix (and DESTDIR, from
# the environment as for the install): it installs the build once more into a
# scratch folder to learn which files those are, so it needs no record of an
# earlier install and removes nothing else. Of the folders, only the lesson
# folder is the game's own and goes too; the shared ones stay.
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
set(lesson_dir "")
foreach(path IN LISTS installed)
  set(target "${destdir}/${path}")
  if(path MATCHES "/driftkey/DRIFTKEY\\.DAT$")
    get_filename_component(lesson_dir "${target}" DIRECTORY)
  endif()
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing: ${target}")
    file(REMOVE "${target}")
  endif()
endforeach()

if(lesson_dir AND IS_DIRECTORY "${lesson_dir}")
  file(GLOB left "${lesson_dir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${lesson_dir}")
  endif()
endif()

# SPDX-License-Identifier: MIT
# Run by `cmake --install` (and by CPack) at the start and at the end of
# an install: the folders the install makes end up 0755 whatever the
# installer's umask (CMake makes them through mkdir, which the umask
# narrows, CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS or not). Only the
# folders that were not there before are changed: a folder the system
# already had keeps its permissions. Under a DESTDIR, a staging folder that
# becomes a package (CPack makes the prefix there itself), every folder
# below DESTDIR counts as made.
#   gridlet_folders_before(FOLDER...)   each folder the install writes in
#   gridlet_folders_after()
function(gridlet_clean_path path out)
  string(REGEX REPLACE "/+" "/" path "${path}")
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(gridlet_full_folder folder out)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  # DESTDIR goes before every absolute destination, as file(INSTALL) puts it.
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    set(folder "$ENV{DESTDIR}/${folder}")
  endif()
  gridlet_clean_path("${folder}" folder)
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

function(gridlet_folders_before)
  set(made)
  set(staging)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    gridlet_clean_path("$ENV{DESTDIR}" staging)
  endif()
  foreach(folder IN LISTS ARGN)
    gridlet_full_folder("${folder}" folder)
    set(walking ON)
    while(walking)
      set(below_staging OFF)
      if(staging)
        string(FIND "${folder}" "${staging}/" at)
        if(at EQUAL 0)
          set(below_staging ON)
        endif()
      endif()
      get_filename_component(parent "${folder}" DIRECTORY)
      if((EXISTS "${folder}" AND NOT below_staging) OR parent STREQUAL folder)
        set(walking OFF)
      else()
        list(APPEND made "${folder}")
        set(folder "${parent}")
      endif()
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES made)
  set(gridlet_made_folders "${made}" PARENT_SCOPE)
endfunction()

function(gridlet_folders_after)
  foreach(folder IN LISTS gridlet_made_folders)
    if(IS_DIRECTORY "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
           WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endfunction()

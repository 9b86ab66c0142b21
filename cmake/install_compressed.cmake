# SPDX-License-Identifier: MIT
# Run by `cmake --install` (and by CPack) for one manual page: the file
# compressed_source, with the example data file it names moved to the
# documentation folder compressed_docdir, compressed with gzip -9n and
# installed into compressed_destination. Either folder is taken as given
# when absolute, else under the prefix being installed to.
# The page is made in a scratch folder of the system's, never in the build
# tree, which installing only reads.
include("${CMAKE_CURRENT_LIST_DIR}/man_example.cmake")
foreach(folder docdir destination)
  if(IS_ABSOLUTE "${compressed_${folder}}")
    set(${folder} "${compressed_${folder}}")
  else()
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${compressed_${folder}}")
  endif()
endforeach()
file(READ "${compressed_source}" text)
gridlet_man_example(text "${docdir}/examples")
get_filename_component(name "${compressed_source}" NAME)

# A folder of its own for each run: installs may run side by side.
foreach(variable TMPDIR TEMP TMP)
  if(IS_DIRECTORY "$ENV{${variable}}")
    set(scratch_root "$ENV{${variable}}")
    break()
  endif()
endforeach()
if(NOT scratch_root)
  set(scratch_root /tmp)
endif()
string(RANDOM LENGTH 16 scratch_name)
set(scratch "${scratch_root}/gridlet-install-${scratch_name}")
file(MAKE_DIRECTORY "${scratch}")
file(WRITE "${scratch}/${name}" "${text}")
if(compressed_gzip)
  execute_process(COMMAND "${compressed_gzip}" -9nf "${scratch}/${name}" RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE_RECURSE "${scratch}")
    message(FATAL_ERROR "gzip ${scratch}/${name}: ${failed}")
  endif()
  set(name "${name}.gz")
endif()
file(INSTALL "${scratch}/${name}" DESTINATION "${destination}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${scratch}")

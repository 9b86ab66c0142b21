# SPDX-License-Identifier: MIT
# Run by `cmake --install` (and by CPack) for one manual page: the file
# compressed_source, the Debian package's documentation folder in it
# replaced by the one of the prefix being installed to, compressed with
# gzip -9n and installed into compressed_destination under the prefix.
# The page is made in a scratch folder of the system's, never in the build
# tree, which installing only reads.
if(IS_ABSOLUTE "${compressed_docdir}")
  set(docdir "${compressed_docdir}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${compressed_docdir}")
endif()
# The manual pages write the folder as roff does, minus signs escaped.
string(REPLACE "-" "\\-" roff_docdir "${docdir}")
file(READ "${compressed_source}" text)
string(REPLACE "/usr/share/doc/gridlet\\-cardlet" "${roff_docdir}" text "${text}")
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
file(INSTALL "${scratch}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${compressed_destination}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${scratch}")

# SPDX-License-Identifier: MIT
# Run by `cmake --install` (and by CPack) for one document: the file
# compressed_source, the Debian package's documentation folder in it
# replaced by the one of the prefix being installed to, compressed with
# gzip -9n and installed into compressed_destination under the prefix.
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
# A folder of its own for each place installed to: installs may run side
# by side.
string(MD5 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(compressed_work "${compressed_work}/${place}")
file(MAKE_DIRECTORY "${compressed_work}")
file(WRITE "${compressed_work}/${name}" "${text}")
if(compressed_gzip)
  execute_process(COMMAND "${compressed_gzip}" -9nf "${compressed_work}/${name}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${compressed_work}/${name}: ${failed}")
  endif()
  set(name "${name}.gz")
endif()
file(INSTALL "${compressed_work}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${compressed_destination}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

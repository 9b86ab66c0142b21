# SPDX-License-Identifier: MIT
# The DOS package: both programs, the example data file, a README and the
# licence, each under an 8.3 name with CR LF lines, in one zip. Made from
# the DOS build:
#   cmake --build build-dos --target package-dos   (or: make package-dos)
set(dos_package gridlet-cardlet-${PROJECT_VERSION}-dos)
set(dos_folder ${CMAKE_BINARY_DIR}/dos-package/GRIDLET)
configure_file(${PROJECT_SOURCE_DIR}/dos/README.TXT.in ${dos_folder}/README.TXT @ONLY NEWLINE_STYLE DOS)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${dos_folder}/LICENSE.TXT "${licence}")
add_custom_target(package-dos
  COMMAND ${CMAKE_COMMAND} -E rm -f ${dos_package}.zip
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:gridlet> ${dos_folder}/GRIDLET.EXE
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:cardlet> ${dos_folder}/CARDLET.COM
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/function.dat ${dos_folder}/FUNCTION.DAT
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/dos-package
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${dos_package}.zip --format=zip
          --mtime=2000-01-01 GRIDLET
  COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_BINARY_DIR}/${dos_package}.zip"
  DEPENDS gridlet cardlet
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)

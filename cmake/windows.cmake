# SPDX-License-Identifier: MIT
# The Windows package: both programs, the README (as installed), the licence and the
# example data file in one zip, unpacked to a folder where gridlet.exe
# runs on the example as it stands. Made from the Release cross build:
#   cmake --build build-windows-release --target package-windows
#   (or: make package-windows)
set(windows_package gridlet-cardlet-${PROJECT_VERSION}-windows-x86_64)
add_custom_target(package-windows
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${windows_package} ${windows_package}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_package}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:gridlet> $<TARGET_FILE:cardlet>
          ${documents_dir}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/examples/function.dat ${windows_package}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${windows_package}.zip --format=zip --mtime=2000-01-01
          ${windows_package}
  COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_BINARY_DIR}/${windows_package}.zip"
  DEPENDS gridlet cardlet
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)

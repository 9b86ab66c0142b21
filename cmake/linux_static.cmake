# SPDX-License-Identifier: MIT
# The static Linux release: both programs, their manual pages, the README,
# the licence and the example data file in one tarball, unpacked to a
# folder where ./gridlet runs on the example as it stands. Made from the
# Release build with a static musl toolchain:
#   cmake --build build-linux-x86_64-static --target package-linux-static
#   (or: make package-linux-static, for x86_64 and aarch64)
set(linux_static_package gridlet-cardlet-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
add_custom_target(package-linux-static
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${linux_static_package} ${linux_static_package}.tar.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${linux_static_package}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:gridlet> $<TARGET_FILE:cardlet>
          ${PROJECT_SOURCE_DIR}/man/gridlet.1 ${PROJECT_SOURCE_DIR}/man/cardlet.1
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/examples/function.dat ${linux_static_package}
  COMMAND ${CMAKE_COMMAND} -E tar czf ${linux_static_package}.tar.gz --mtime=2000-01-01
          ${linux_static_package}
  COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_BINARY_DIR}/${linux_static_package}.tar.gz"
  DEPENDS gridlet cardlet
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)

# SPDX-License-Identifier: MIT
# The static Linux release: both programs, their manual pages, a README of
# its own (linux/README.md.in), the licence and the example data file in
# one tarball, unpacked to a folder where ./gridlet runs on the example as
# it stands. Made from the Release build with a static musl toolchain:
#   cmake --build build-linux-x86_64-static --target package-linux-static
#   (or: make package-linux-static, for x86_64 and aarch64)
set(linux_static_package ${GRIDLET_PACKAGE}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
configure_file(${PROJECT_SOURCE_DIR}/linux/README.md.in ${CMAKE_BINARY_DIR}/linux-static/README.md @ONLY)
add_custom_target(package-linux-static
  COMMAND ${CMAKE_COMMAND} -Dstatic_folder=${CMAKE_BINARY_DIR}/${linux_static_package}
          "-Dstatic_programs=$<TARGET_FILE:gridlet>;$<TARGET_FILE:cardlet>"
          -Dstatic_source=${PROJECT_SOURCE_DIR} -Dstatic_readme=${CMAKE_BINARY_DIR}/linux-static/README.md
          -P ${PROJECT_SOURCE_DIR}/cmake/make_linux_static.cmake
  COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_BINARY_DIR}/${linux_static_package}.tar.gz"
  DEPENDS gridlet cardlet ${PROJECT_SOURCE_DIR}/cmake/make_linux_static.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)

# SPDX-License-Identifier: MIT
# The source release: gridlet-cardlet-VERSION.tar.gz and its .sha256 in
# the build folder, made by `git archive` from the commit checked out, so
# that it holds what the repository holds and nothing of the working
# folder (build folders, edits not committed):
#   cmake --build build --target dist   (or: make dist)
find_package(Git QUIET)
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -Ddist_source=${PROJECT_SOURCE_DIR} -Ddist_output=${PROJECT_BINARY_DIR}
          -Ddist_name=${CPACK_PACKAGE_NAME}-${PROJECT_VERSION} -Ddist_git=${GIT_EXECUTABLE}
          -P ${PROJECT_SOURCE_DIR}/cmake/make_dist.cmake
  VERBATIM)

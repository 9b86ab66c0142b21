# SPDX-License-Identifier: MIT
# A Debian package of both programs, both manual pages and the
# documentation folder, with Debian's copyright and changelog. Made from
# the Release build, the C++ runtime linked in:
#   cmake --build build-release --target package   (or: make package)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GRIDLET_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

# The maintainer, as Debian's own tools find it: DEBFULLNAME and DEBEMAIL
# (or DEBEMAIL alone as "Name <address>") when set at configure time,
# otherwise the cache setting.
set(GRIDLET_MAINTAINER "Gridlet and Cardlet authors <maintainers@gridlet-cardlet.invalid>"
    CACHE STRING "Maintainer named in the Debian package, when DEBFULLNAME and DEBEMAIL are not set")
set(GRIDLET_PACKAGE_MAINTAINER "${GRIDLET_MAINTAINER}")
if("$ENV{DEBEMAIL}" MATCHES "^(.+) <(.+)>$")
  set(maintainer_name "${CMAKE_MATCH_1}")
  set(maintainer_address "${CMAKE_MATCH_2}")
else()
  set(maintainer_name)
  set(maintainer_address "$ENV{DEBEMAIL}")
endif()
if(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
  set(maintainer_name "$ENV{DEBFULLNAME}")
endif()
if(NOT maintainer_name STREQUAL "" AND NOT maintainer_address STREQUAL "")
  set(GRIDLET_PACKAGE_MAINTAINER "${maintainer_name} <${maintainer_address}>")
endif()
set(CPACK_PACKAGE_CONTACT "${GRIDLET_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRIDLET_PACKAGE_MAINTAINER}")

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "table formatter and title card for 80x25 colour terminals")
# CPack indents the long description and marks its empty lines itself.
set(CPACK_PACKAGE_DESCRIPTION
    "gridlet reads function.dat (six text lines and thirty numbers, code page
866) and writes function.txt: four of the lines as a heading and the
numbers as a framed table of five rows and six columns, each in one
scientific format. It reports the outcome in a framed message.

cardlet shows the coloured title card both programs open with.

Both draw on an 80x25 screen of their own in the 16 text-mode colours, on
any terminal, and leave the terminal as they found it.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime dependencies (libc, and libstdc++ with a shared runtime),
# read from the programs themselves by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Installed into a staging DESTDIR with the real prefix, so that what the
# install step writes into the documents names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# What every install has, and Debian's own documents in place of LICENSE
# and NEWS.md (see documents.cmake).
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's own members 0644 whatever the umask.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_members.cmake)
include(CPack)
# The source release is `git archive`'s (dist.cmake): CPack's would pack
# the working folder as it stands, build folders and all. Without its
# configuration file CMake makes no package_source target.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)

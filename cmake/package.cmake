# SPDX-License-Identifier: MIT
# A Debian package of whatever `cmake --install` puts in place: both
# programs and both manual pages. Made from the Release build:
#   cmake --build build-release --target package   (or: make package)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gridlet-cardlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Gridlet and Cardlet maintainers" CACHE STRING
    "Maintainer named in the Debian package")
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
# The runtime dependencies (libc and what else the linker pulled in), read
# from the programs themselves by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

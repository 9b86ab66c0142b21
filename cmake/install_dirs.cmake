# SPDX-License-Identifier: MIT
# Where an install puts things, and with what permissions. GNUInstallDirs'
# folders, each relative to the prefix or absolute as a packager gives it
# (CMAKE_INSTALL_FULL_* are the absolute forms); the documentation folder
# named after the package, not after whatever project() is spelt.
set(GRIDLET_PACKAGE gridlet-cardlet)
# An empty setting is GNUInstallDirs' own default.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/${GRIDLET_PACKAGE} CACHE PATH "Documentation (share/doc/${GRIDLET_PACKAGE})" FORCE)
endif()
include(GNUInstallDirs)

# Readable by everyone whatever the installer's umask: the folders an
# install makes 0755 (the files get 0644, the programs 0755, from install()
# itself), in a plain install and in the packages made from one. The
# first install step notes which of the folders written in are new, the
# last (gridlet_install_folders_end, at the end of the top CMakeLists.txt)
# opens them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_folders.cmake\")
  gridlet_folders_before(\"${CMAKE_INSTALL_BINDIR}\" \"${CMAKE_INSTALL_MANDIR}/man1\"
                         \"${CMAKE_INSTALL_DOCDIR}/examples\")")
function(gridlet_install_folders_end)
  install(CODE "gridlet_folders_after()")
endfunction()

# Distributions that file the licence in a place of their own (Fedora's
# %license, Arch's /usr/share/licenses) turn this off.
option(INSTALL_LICENSE "Install LICENSE into the documentation folder" ON)

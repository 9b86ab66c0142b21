# SPDX-License-Identifier: MIT
# The web build: each program one WebAssembly module and its JavaScript,
# run in a worker of the site's page (web/), and the site itself, with the
# DOS programs of a DOS build beside them:
#   cmake --build build-web --target site   (or: make web)
set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)
# The terminal entry of the page's terminal, from the build machine's
# terminfo (Debian: ncurses-base), in the programs' own file system where
# the terminfo readers look.
find_file(WEB_TERMINFO_ENTRY xterm-256color
  PATHS /usr/share/terminfo/x /lib/terminfo/x /etc/terminfo/x
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT WEB_TERMINFO_ENTRY)
  message(FATAL_ERROR "No terminfo entry for xterm-256color on this machine (Debian: ncurses-base)")
endif()

# A program of the site: its runtime ends with main, so that the last
# frame and every file are written out before the page is told; its
# process is web/program.js's, in a worker. (Each option with its value
# in one argument: a folder's name may have spaces.)
function(web_program target)
  target_link_options(${target} PRIVATE -sEXIT_RUNTIME=1 -sENVIRONMENT=worker
    -sFORCE_FILESYSTEM=1 "--pre-js=${PROJECT_SOURCE_DIR}/web/program.js"
    "--embed-file=${WEB_TERMINFO_ENTRY}@/usr/share/terminfo/x/xterm-256color")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/program.js)
endfunction()

function(web_site)
  if(NOT DOS_BUILD_DIR)
    message(FATAL_ERROR "The site needs the DOS programs: -DDOS_BUILD_DIR=<a DOS build folder>")
  endif()
  add_custom_target(site
    COMMAND ${PROJECT_SOURCE_DIR}/web/make_site.sh ${WEB_SITE_DIR} ${CMAKE_BINARY_DIR}
            ${DOS_BUILD_DIR} ${CMAKE_BINARY_DIR}/npm
    COMMAND ${CMAKE_COMMAND} -E echo "${WEB_SITE_DIR}"
    DEPENDS gridlet cardlet
    VERBATIM)
endfunction()

# SPDX-License-Identifier: MIT
# What the build for a web page (emscripten) needs. Its C library is
# POSIX, so each layer takes its *_posix.cpp files too, but where a
# *_web.cpp replaces one; the page's side of the program's process
# (its terminal, its files, its environment) is web/program.js, linked
# into each program (cmake/web.cmake).
set(GRIDLET_PLATFORM_BASE posix)
# The terminal's character set conversion: in emscripten's C library.
find_package(Iconv REQUIRED)
set(GRIDLET_PLATFORM_LIBRARIES Iconv::Iconv)
# Each stream's buffer: the whole encoding window.
set(GRIDLET_STREAM_BUFFER 65536)
# The C++ runtime is always in the WebAssembly module.
set(GRIDLET_STATIC_RUNTIME_DEFAULT OFF)
include(${CMAKE_CURRENT_LIST_DIR}/web.cmake)

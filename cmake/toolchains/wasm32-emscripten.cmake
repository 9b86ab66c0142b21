# SPDX-License-Identifier: MIT
# The programs as WebAssembly for a web page, built with Debian's
# emscripten (its own CMake platform file, with the compilers named
# there). The C++ library of emscripten 3.1.6 lacks std::bit_cast, which
# its compiler has as a builtin: a header of this folder gives it, forced
# into every file, and steps aside for a library that has its own.
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten CACHE PATH "emscripten's own folder")
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
# (Quoted: the folder's name may have spaces.)
set(CMAKE_CXX_FLAGS_INIT "-include \"${CMAKE_CURRENT_LIST_DIR}/emscripten/bit_cast.h\"")
# Debian's emcc links with its JavaScript tools, run by the machine's
# node, which finds their modules (Debian's node-acorn) only on this path:
# for the checks CMake links while configuring, and for the build's links
# (a linker launcher: CMake 3.21, as the presets need).
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
# Neither the hosted hardening nor a separate C++ runtime: the programs
# are one WebAssembly module each.
set(HARDENING OFF CACHE BOOL "No hardening flags: the browser's sandbox is the program's")
set(STATIC_RUNTIME OFF CACHE BOOL "The C++ runtime is always linked in")

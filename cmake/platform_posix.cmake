# SPDX-License-Identifier: MIT
# What the build for a POSIX system (Linux, macOS, the BSDs) needs beyond
# each layer's *_posix.cpp files: the terminal's character set conversion,
# part of the C library on some systems, a library of its own on others.
find_package(Iconv REQUIRED)
set(GRIDLET_PLATFORM_LIBRARIES Iconv::Iconv)
# Each stream's buffer: the whole encoding window.
set(GRIDLET_STREAM_BUFFER 65536)
# Shared, as distributions build.
set(GRIDLET_STATIC_RUNTIME_DEFAULT OFF)

# SPDX-License-Identifier: MIT
# What the build for Windows (mingw-w64) needs beyond each layer's
# *_windows.cpp files; the flags and the package are windows.cmake's.
set(GRIDLET_PLATFORM_LIBRARIES)
# Each stream's buffer: the whole encoding window.
set(GRIDLET_STREAM_BUFFER 65536)
# No system there has the compiler's runtime DLLs.
set(GRIDLET_STATIC_RUNTIME_DEFAULT ON)

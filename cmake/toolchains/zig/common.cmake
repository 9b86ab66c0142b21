# SPDX-License-Identifier: MIT
# What the zig cross builds share; each toolchain file sets ZIG_TARGET
# (zig's target triple), CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR,
# then includes this. The compilers are the wrapper scripts beside this
# file, given the target as clang is.
set(_zig_dir ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_C_COMPILER ${_zig_dir}/cc)
set(CMAKE_CXX_COMPILER ${_zig_dir}/c++)
set(CMAKE_C_COMPILER_TARGET ${ZIG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${ZIG_TARGET})
set(CMAKE_AR ${_zig_dir}/ar CACHE FILEPATH "zig ar")
set(CMAKE_RANLIB ${_zig_dir}/ranlib CACHE FILEPATH "zig ranlib")
# Zig brings the target's C library headers and runtime itself: nothing of
# this machine's may be found for the target.
set(CMAKE_FIND_ROOT_PATH ${_zig_dir}/sysroot-none ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

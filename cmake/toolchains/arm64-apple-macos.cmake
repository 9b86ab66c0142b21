# SPDX-License-Identifier: MIT
# Cross build for arm64 macOS (11 or later) with zig: compiled and linked
# here, against the system libraries' link stubs; run only on a Mac.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(ZIG_TARGET aarch64-macos.11.0)
include(${CMAKE_CURRENT_LIST_DIR}/zig/common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zig/macos.cmake)

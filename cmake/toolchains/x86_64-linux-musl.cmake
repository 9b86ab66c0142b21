# SPDX-License-Identifier: MIT
# Cross build for x86_64 Linux with zig and musl, each program one fully
# static file that runs on any Linux kernel of that CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZIG_TARGET x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig/common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zig/musl.cmake)

# SPDX-License-Identifier: MIT
# Cross build for aarch64 Linux with zig and musl, each program one fully
# static file that runs on any Linux kernel of that CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZIG_TARGET aarch64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig/common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zig/musl.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

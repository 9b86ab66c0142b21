# SPDX-License-Identifier: MIT
# What the DOS build needs beyond each layer's *_dos.cpp files: the
# project's own runtime (dos/), which every layer's DOS files call.
set(GRIDLET_PLATFORM_LIBRARIES dos_runtime)
# Each stream's buffer: one 64 KiB segment holds all the data.
set(GRIDLET_STREAM_BUFFER 4096)
# No C++ runtime to link in (the toolchain file says so too).
set(GRIDLET_STATIC_RUNTIME_DEFAULT OFF)

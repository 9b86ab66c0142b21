# SPDX-License-Identifier: MIT
# The static musl builds: the C library and the C++ runtime linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

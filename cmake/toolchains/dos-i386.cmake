# SPDX-License-Identifier: MIT
# DOS programs (.COM, real mode) built with Debian's clang for 16-bit code
# and linked by binutils' ld with the project's own script, start-up code
# and runtime (dos/). The C++ library is used for its headers alone; the
# i686 cross headers (g++-i686-linux-gnu) provide them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(DOS ON)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i686-linux-gnu)
# 16-bit code for a 386, no floating-point unit instructions beyond the
# x87, nothing that needs a hosted runtime (unwinding, type information,
# guarded statics, a stack guard from a thread block). One section per
# function and object, so the linker keeps only what is called.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -mno-sse -fno-pic -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections")
# The linker script, .COM or .EXE, is each program's own (dos/).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -fuse-ld=bfd -Wl,--gc-sections")
# A test program cannot be linked without the runtime built here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Neither the hosted hardening nor a C++ runtime to link in.
set(HARDENING OFF CACHE BOOL "No hardening flags: they need a hosted runtime")
set(STATIC_RUNTIME OFF CACHE BOOL "No C++ runtime is linked")

# SPDX-License-Identifier: MIT
# The macOS builds. iconv is a library of its own there, libiconv; zig
# brings its header but not its link stub, so CMake's Iconv package is
# given zig's header folder and the stub beside this file.
execute_process(COMMAND ${_zig_dir}/zig.sh env OUTPUT_VARIABLE _zig_env RESULT_VARIABLE _zig_status)
if(NOT _zig_status EQUAL 0)
  message(FATAL_ERROR "zig not found: run tools/zig_install.sh or set GRIDLET_ZIG")
endif()
string(JSON _zig_lib GET "${_zig_env}" lib_dir)
set(Iconv_IS_BUILT_IN FALSE CACHE BOOL "iconv is libiconv on macOS")
set(Iconv_INCLUDE_DIR ${_zig_lib}/libc/include/any-macos-any CACHE PATH "iconv.h, zig's for macOS")
set(Iconv_LIBRARY ${_zig_dir}/libiconv.tbd CACHE FILEPATH "libiconv's link stub")
# No strip: zig brings none, and this machine's llvm-strip neither takes
# the flags CMake gives a Mach-O strip nor keeps the arm64 ad-hoc
# signature valid, while CMake goes on as if it had stripped. `cmake
# --install --strip` installs the programs as linked.
set(CMAKE_STRIP "" CACHE FILEPATH "No strip for the macOS cross builds" FORCE)

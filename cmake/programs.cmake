# SPDX-License-Identifier: MIT
# How the programs and the libraries they are made of are built: the
# stricter warnings, the hardening flags distributions build with, and the
# C++ runtime linked in or shared.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(STATIC_RUNTIME "Link the C++ runtime into the programs (OFF: use the shared libstdc++)" ON)
option(HARDENING "Build with the hardening flags of Debian's dpkg-buildflags where the compiler has them" ON)

# The sanitizers bring checks of their own, which the fortified functions
# would hide.
set(_gridlet_hardened OFF)
if(HARDENING AND NOT SANITIZE AND NOT BUILD_FUZZ)
  set(_gridlet_hardened ON)
endif()

# What Windows adds: the libraries the flags below need there, and more.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
endif()

set(_gridlet_compile_options)
set(_gridlet_link_options)
if(_gridlet_hardened)
  check_cxx_compiler_flag(-fstack-protector-strong GRIDLET_HAS_STACK_PROTECTOR)
  if(GRIDLET_HAS_STACK_PROTECTOR)
    list(APPEND _gridlet_compile_options -fstack-protector-strong)
  endif()
  # Fortified functions need the optimiser, and a C library that has the
  # checked copies (the copy below calls one); a compiler that defines the
  # macro itself is overruled rather than warned about.
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
  check_cxx_source_compiles("#include <cstring>\nint main(int, char** argv) { char b[8]; std::strcpy(b, argv[0]); return b[0]; }"
                           GRIDLET_HAS_FORTIFY)
  unset(CMAKE_REQUIRED_FLAGS)
  if(GRIDLET_HAS_FORTIFY)
    list(APPEND _gridlet_compile_options
         $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
         $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" GRIDLET_HAS_BIND_NOW)
  if(GRIDLET_HAS_BIND_NOW)
    list(APPEND _gridlet_link_options "LINKER:-z,relro,-z,now")
  endif()
  check_pie_supported(LANGUAGES CXX)
endif()

# The packaged build names no folder it was built in, so two builds of the
# same sources give the same bytes wherever they sit.
check_cxx_compiler_flag(-ffile-prefix-map=a=b GRIDLET_HAS_FILE_PREFIX_MAP)
if(GRIDLET_HAS_FILE_PREFIX_MAP)
  list(APPEND _gridlet_compile_options
       $<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
endif()

# A library or program of the project's own: stricter warnings than the
# tests get, and the hardening flags. clang's -Wconversion also takes in
# -Wsign-conversion, which GCC's leaves out for C++: with clang those are
# reported, but not as errors.
function(gridlet_own_code target)
  target_compile_options(${target} PRIVATE -Wconversion -Wshadow
                         $<$<CXX_COMPILER_ID:Clang>:-Wno-error=sign-conversion>
                         ${_gridlet_compile_options})
  if(_gridlet_hardened)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# One of the programs (gridlet_program(target [EXE])): the project's own
# code, linked hardened, the C++
# runtime linked in unless STATIC_RUNTIME is off (a static runtime spares
# the shared-library load and relocation at start), stripped in a Release
# build, and installed.
function(gridlet_program target)
  gridlet_own_code(${target})
  target_link_options(${target} PRIVATE ${_gridlet_link_options}
                      $<$<CONFIG:Release,MinSizeRel>:-s>)
  if(DOS)
    # A .COM, or with EXE a small-model .EXE for a program too large for
    # one segment.
    if(ARGV1 STREQUAL "EXE")
      dos_program(${target} EXE)
    else()
      dos_program(${target} COM)
    endif()
  endif()
  if(STATIC_RUNTIME AND NOT SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# SPDX-License-Identifier: MIT
# How the programs and the libraries they are made of are built: the
# stricter warnings, the hardening flags distributions build with, and the
# C++ runtime linked in or shared.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# As the platform has it (shared, as distributions build, but on
# Windows); the published packages (the release preset, `make package`,
# the Windows zip, the static releases) turn it on so that each program is
# one self-contained file.
option(STATIC_RUNTIME "Link the C++ runtime into the programs (OFF: use the shared libstdc++)"
       ${GRIDLET_STATIC_RUNTIME_DEFAULT})
option(HARDENING "Build with the hardening flags of Debian's dpkg-buildflags where the compiler has them" ON)

# The sanitizers bring checks of their own, which the fortified functions
# would hide.
set(_gridlet_hardened OFF)
if(HARDENING AND NOT SANITIZE AND NOT BUILD_FUZZ)
  set(_gridlet_hardened ON)
endif()

# The flags the build is given: the environment's CXXFLAGS and LDFLAGS (as
# CMake took them into its cache), CPPFLAGS, which CMake itself leaves
# alone, and the build type's own. A hardening flag is added only where
# none of these already says how to do that hardening, so that a
# distribution's choice (_FORTIFY_SOURCE=3, also as -Wp,-D...,
# -fno-stack-protector, -no-pie) stands, and nothing appears twice on a
# command line.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _gridlet_config)
set(_gridlet_cxx_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_gridlet_config}} ")
set(_gridlet_given_compile_flags "${_gridlet_cxx_flags} $ENV{CPPFLAGS} ")
set(_gridlet_given_link_flags
    " ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_gridlet_config}} ")
function(_gridlet_given flags pattern out)
  if("${${flags}}" MATCHES "${pattern}")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()
_gridlet_given(_gridlet_given_compile_flags "[ ]-f(no-)?stack-protector" _gridlet_given_stack_protector)
_gridlet_given(_gridlet_given_compile_flags "_FORTIFY_SOURCE" _gridlet_given_fortify)
_gridlet_given(_gridlet_given_compile_flags "[ ]-f(no-)?(PIE|pie|PIC|pic)[ ]" _gridlet_given_pie)
_gridlet_given(_gridlet_given_link_flags "[ ]-(no-)?pie[ ]" _gridlet_given_pie_link)
_gridlet_given(_gridlet_given_link_flags "-z[, ]+(no)?relro" _gridlet_given_relro)
_gridlet_given(_gridlet_given_link_flags "-z[, ]+(now|lazy)" _gridlet_given_bind_now)
_gridlet_given(_gridlet_given_compile_flags "[ ]-f(file|debug)-prefix-map=" _gridlet_given_prefix_map)

# What Windows adds: the libraries the flags below need there, and more;
# like the flags here, only what the given flags do not already say.
if(GRIDLET_PLATFORM STREQUAL "windows")
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
endif()

set(_gridlet_compile_options)
set(_gridlet_link_options)
set(_gridlet_pie OFF)
if(_gridlet_hardened)
  if(NOT _gridlet_given_stack_protector)
    check_cxx_compiler_flag(-fstack-protector-strong GRIDLET_HAS_STACK_PROTECTOR)
    if(GRIDLET_HAS_STACK_PROTECTOR)
      list(APPEND _gridlet_compile_options -fstack-protector-strong)
    endif()
  endif()
  # Fortified functions need the optimiser, and a C library that has the
  # checked copies (the copy below calls one). A level in CPPFLAGS is the
  # environment's: CMake passes CPPFLAGS on to no compiler, so that level
  # is added here, under every build type (None and empty among them, where
  # the environment's CXXFLAGS say how to optimise), unless CXXFLAGS
  # already has it (as debhelper adds it). The project's own level goes
  # with the build types that optimise. A compiler that fortifies by
  # itself has its distribution's level, which stands too.
  set(_gridlet_fortify_options)
  string(REGEX MATCHALL "[^ ]*_FORTIFY_SOURCE[^ ]*" _gridlet_cppflags_fortify "$ENV{CPPFLAGS}")
  if(_gridlet_cppflags_fortify AND NOT _gridlet_cxx_flags MATCHES "_FORTIFY_SOURCE")
    list(APPEND _gridlet_compile_options ${_gridlet_cppflags_fortify})
  elseif(NOT _gridlet_given_fortify)
    set(CMAKE_REQUIRED_FLAGS -O2)
    check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error fortified by the compiler\n#endif\nint main() {}"
                              GRIDLET_COMPILER_LEAVES_FORTIFY)
    set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=2")
    check_cxx_source_compiles("#include <cstring>\nint main(int, char** argv) { char b[8]; std::strcpy(b, argv[0]); return b[0]; }"
                              GRIDLET_HAS_FORTIFY)
    unset(CMAKE_REQUIRED_FLAGS)
    if(GRIDLET_COMPILER_LEAVES_FORTIFY AND GRIDLET_HAS_FORTIFY)
      set(_gridlet_fortify_options -D_FORTIFY_SOURCE=2)
    endif()
  endif()
  foreach(option IN LISTS _gridlet_fortify_options)
    list(APPEND _gridlet_compile_options $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${option}>)
  endforeach()
  set(_gridlet_z_options)
  if(NOT _gridlet_given_relro)
    list(APPEND _gridlet_z_options -z,relro)
  endif()
  if(NOT _gridlet_given_bind_now)
    list(APPEND _gridlet_z_options -z,now)
  endif()
  if(_gridlet_z_options)
    string(REPLACE ";" "," _gridlet_z_options "LINKER:${_gridlet_z_options}")
    string(MAKE_C_IDENTIFIER "GRIDLET_HAS_${_gridlet_z_options}" _gridlet_z_check)
    check_linker_flag(CXX "${_gridlet_z_options}" ${_gridlet_z_check})
    if(${_gridlet_z_check})
      list(APPEND _gridlet_link_options "${_gridlet_z_options}")
    endif()
  endif()
  if(NOT _gridlet_given_pie AND NOT _gridlet_given_pie_link)
    check_pie_supported(LANGUAGES CXX)
    set(_gridlet_pie ON)
  endif()
endif()

# The packaged build names no folder it was built in, so two builds of the
# same sources give the same bytes wherever they sit (unless the
# environment maps the folders its own way).
if(NOT _gridlet_given_prefix_map)
  check_cxx_compiler_flag(-ffile-prefix-map=a=b GRIDLET_HAS_FILE_PREFIX_MAP)
  if(GRIDLET_HAS_FILE_PREFIX_MAP)
    list(APPEND _gridlet_compile_options
         $<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
  endif()
endif()

# A library or program of the project's own: stricter warnings than the
# tests get, and the hardening flags. clang's -Wconversion also takes in
# -Wsign-conversion, which GCC's leaves out for C++: with clang those are
# reported, but not as errors.
function(gridlet_own_code target)
  target_compile_options(${target} PRIVATE -Wconversion -Wshadow
                         $<$<CXX_COMPILER_ID:Clang>:-Wno-error=sign-conversion>
                         ${_gridlet_compile_options})
  if(_gridlet_pie)
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# A layer's files for the platform the build is for: those of its folder
# named *_${GRIDLET_PLATFORM}.cpp, the one place a layer differs by
# platform. A platform that stands on another (GRIDLET_PLATFORM_BASE: the
# web on POSIX) also takes that one's files, each but where a file of its
# own of the same name replaces it (jobs_web.cpp for jobs_posix.cpp).
function(gridlet_platform_sources target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_${GRIDLET_PLATFORM}.cpp)
  if(GRIDLET_PLATFORM_BASE)
    file(GLOB base_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_${GRIDLET_PLATFORM_BASE}.cpp)
    foreach(base IN LISTS base_sources)
      string(REGEX REPLACE "_${GRIDLET_PLATFORM_BASE}\\.cpp$" "_${GRIDLET_PLATFORM}.cpp" own ${base})
      if(NOT own IN_LIST sources)
        list(APPEND sources ${base})
      endif()
    endforeach()
  endif()
  target_sources(${target} PRIVATE ${sources})
endfunction()

# One of the programs (gridlet_program(target [EXE])): the project's own
# code, linked hardened, the C++ runtime linked in when STATIC_RUNTIME is
# on (a static runtime spares
# the shared-library load and relocation at start), stripped in a Release
# build, and installed.
function(gridlet_program target)
  gridlet_own_code(${target})
  target_link_options(${target} PRIVATE ${_gridlet_link_options}
                      $<$<CONFIG:Release,MinSizeRel>:-s>)
  if(GRIDLET_PLATFORM STREQUAL "dos")
    # A .COM, or with EXE a small-model .EXE for a program too large for
    # one segment.
    if(ARGV1 STREQUAL "EXE")
      dos_program(${target} EXE)
    else()
      dos_program(${target} COM)
    endif()
  elseif(GRIDLET_PLATFORM STREQUAL "web")
    web_program(${target})
  endif()
  if(STATIC_RUNTIME AND NOT SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

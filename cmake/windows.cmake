# SPDX-License-Identifier: MIT
# What Windows adds to the build, with mingw-w64; included by
# programs.cmake before its checks, so that they link as the programs do.
#
# Every .exe (programs and tests) stands alone: the C++ runtime, libgcc
# and the thread library linked in, so no DLL of the compiler's has to sit
# beside it. The stack protector's checks and the fortified functions
# live in the compiler's libssp here, not in the C library: the flag at
# link time brings it in. No time stamp in the file, so two builds of the
# same sources give the same bytes; the oldest Windows the programs' calls
# need is Windows 7 (6.1: TryAcquireSRWLockExclusive). Flags the
# environment gives for either win.
if(STATIC_RUNTIME AND NOT SANITIZE)
  add_link_options(-static)
endif()
if(_gridlet_hardened AND NOT _gridlet_given_stack_protector)
  check_cxx_compiler_flag(-fstack-protector-strong GRIDLET_HAS_STACK_PROTECTOR)
  if(GRIDLET_HAS_STACK_PROTECTOR)
    add_link_options(-fstack-protector-strong)
    list(APPEND CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
  endif()
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "insert-timestamp")
  add_link_options(LINKER:--no-insert-timestamp)
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "subsystem-version")
  add_link_options(LINKER:--major-subsystem-version,6 LINKER:--minor-subsystem-version,1)
endif()

enable_language(RC)

# The copyright's holder and years, from LICENSE, the one place they are
# written.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _gridlet_copyright REGEX "^Copyright \\(c\\) ")
string(REGEX REPLACE "^Copyright \\(c\\) " "" _gridlet_copyright "${_gridlet_copyright}")
string(REGEX REPLACE "^[0-9, -]+ " "" _gridlet_holder "${_gridlet_copyright}")

# A program's version resource and manifest, the version the project's own.
function(gridlet_windows_resource target description)
  set(name ${target})
  set(manifest ${PROJECT_SOURCE_DIR}/windows/program.manifest)
  set(copyright ${_gridlet_copyright})
  set(holder ${_gridlet_holder})
  set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
  foreach(number IN ITEMS ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
    list(APPEND numbers ${number})
  endforeach()
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "," version_commas "${numbers}")
  set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()

# A text for Windows users from one in the sources: CR LF line ends, a
# UTF-8 byte-order mark (Notepad of Windows 7 and 8 takes a file without
# one for the ANSI code page), and no licence tag of the source's own.
function(gridlet_windows_text source output)
  file(READ ${source} text)
  string(REGEX REPLACE "^SPDX-License-Identifier: MIT\n\n?" "" text "${text}")
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 bom)
  file(WRITE ${output}.new "${bom}${text}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The Windows package: both programs, the README and the licences for
# Windows users, and the example data file in code page 866 and in UTF-8,
# in one zip, unpacked to a folder where gridlet.exe runs on the example
# as it stands. Made from the Release cross build:
#   cmake --build build-windows-release --target package-windows
#   (or: make package-windows)
# Called once the programs are defined.
function(gridlet_windows_package)
  gridlet_windows_resource(gridlet "Gridlet, a table formatter")
  gridlet_windows_resource(cardlet "Cardlet, the title card of Gridlet")
  set(texts ${PROJECT_BINARY_DIR}/windows)
  gridlet_windows_text(${PROJECT_SOURCE_DIR}/windows/README.txt ${texts}/README.txt)
  gridlet_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${texts}/LICENSE.txt)
  gridlet_windows_text(${PROJECT_SOURCE_DIR}/windows/THIRD-PARTY-NOTICES.txt
                       ${texts}/THIRD-PARTY-NOTICES.txt)
  set(package gridlet-cardlet-${PROJECT_VERSION}-windows-x86_64)
  find_program(ZIP_PROGRAM zip)
  if(NOT ZIP_PROGRAM)
    add_custom_target(package-windows
      COMMAND ${CMAKE_COMMAND} -E echo "package-windows: zip not found: sudo apt-get install zip"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
    return()
  endif()
  add_custom_target(package-windows
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package} ${package}.zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package}/utf-8
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:gridlet> $<TARGET_FILE:cardlet>
            ${texts}/README.txt ${texts}/LICENSE.txt ${texts}/THIRD-PARTY-NOTICES.txt
            ${PROJECT_SOURCE_DIR}/examples/function.dat ${package}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/utf-8/function.dat
            ${package}/utf-8
    COMMAND ${CMAKE_COMMAND} -DZIP=${ZIP_PROGRAM} -DFOLDER=${package} -DOUTPUT=${package}.zip
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
    COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_BINARY_DIR}/${package}.zip"
    DEPENDS gridlet cardlet ${texts}/README.txt ${texts}/LICENSE.txt ${texts}/THIRD-PARTY-NOTICES.txt
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
endfunction()

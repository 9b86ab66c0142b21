# SPDX-License-Identifier: MIT
# The documentation folder. Every install has the README (made for the
# installed folder: no link to a file that is not there), the example data
# file and, compressed, the manual pages. A plain `cmake --install` adds
# LICENSE (unless INSTALL_LICENSE is off) and NEWS.md; the Debian package has, in their place, the
# copyright in Debian's machine-readable format and the changelog made
# from NEWS.md (the `debian` component, which only CPack installs).
# Everything but the manual pages is made in the build tree before
# installing, and installing writes nothing there: the pages name the
# documentation folder of the prefix installed to, so each is made then,
# in a scratch folder of its own. Compressed with gzip -9n: no file name,
# no time stamp, so builds stay identical.
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(STATUS "gzip not found: the changelog and the manual pages are installed uncompressed")
endif()
set(documents_dir ${PROJECT_BINARY_DIR}/documents)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_SOURCE_DIR}/README.md)

# Rewritten only when the text changed, so that nothing is rebuilt for a
# mere configure.
function(write_if_changed output text)
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
endfunction()

# The copyright file from LICENSE: its copyright line, then its text as a
# Debian "Expat" licence paragraph (the MIT licence's name there).
function(write_debian_copyright license output)
  file(STRINGS ${license} lines)
  set(holder)
  set(text)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(holder ${CMAKE_MATCH_1})
    elseif(holder AND line STREQUAL "")
      string(APPEND text " .\n")
    elseif(holder)
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  if(NOT holder)
    message(FATAL_ERROR "${license}: no copyright line")
  endif()
  string(REGEX REPLACE "^ \\.\n" "" text "${text}")
  write_if_changed(${output}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${GRIDLET_PACKAGE_MAINTAINER}

Files: *
Copyright: ${holder}
License: Expat
${text}")
endfunction()

# The day of the week of a date, as the changelog's RFC 5322 dates name it
# (Sakamoto's method).
function(weekday_of year month day out)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET month_offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(names Sun Mon Tue Wed Thu Fri Sat)
  list(GET names ${weekday} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# One changelog entry in Debian's format, closed by its trailer line.
function(append_changelog_entry text_var version date body)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${date}")
  if(NOT matched)
    message(FATAL_ERROR "NEWS.md: release ${version} has no date as YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  weekday_of(${year} ${month} ${day} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR index "${month} - 1")
  list(GET months ${index} month_name)
  string(REGEX REPLACE "\n+$" "" body "${body}")
  set(text "${${text_var}}")
  if(text)
    string(APPEND text "\n")
  endif()
  string(APPEND text "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n${body}\n\n"
         " -- ${GRIDLET_PACKAGE_MAINTAINER}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000\n")
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# The changelog from NEWS.md: a "## VERSION (YYYY-MM-DD)" heading opens an
# entry, a "- " line an item, an indented line goes on with it.
function(write_debian_changelog news output)
  file(STRINGS ${news} lines)
  set(text)
  set(version)
  set(body)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\((.*)\\)$")
      if(version)
        append_changelog_entry(text ${version} ${date} "${body}")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(date ${CMAKE_MATCH_2})
      set(body)
    elseif(version AND line MATCHES "^- (.*)$")
      string(APPEND body "  * ${CMAKE_MATCH_1}\n")
    elseif(version AND line MATCHES "^  +(.*)$")
      string(APPEND body "    ${CMAKE_MATCH_1}\n")
    elseif(version AND NOT line STREQUAL "")
      message(FATAL_ERROR "NEWS.md, release ${version}: not an item: ${line}")
    endif()
  endforeach()
  if(NOT version)
    message(FATAL_ERROR "NEWS.md: no release")
  endif()
  append_changelog_entry(text ${version} ${date} "${body}")
  string(REGEX MATCH "^[^ ]+ \\(([^)]*)\\)" newest "${text}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "NEWS.md: the newest release is ${CMAKE_MATCH_1}, the project's version ${PROJECT_VERSION}")
  endif()
  write_if_changed(${output} "${text}")
endfunction()

# The README as installed: a link to a file beside it stays, any other
# relative link becomes its text (a file name as code: the page it names
# comes with the sources), and a picture that is not installed is left
# out.
function(write_installed_readme readme output)
  file(READ ${readme} text)
  set(beside examples/function.dat)
  string(REGEX REPLACE "(^|\n)!\\[[^]]*\\]\\([^)]*\\)\n\n?" "\\1" text "${text}")
  string(REGEX MATCHALL "\\[[^]]*\\]\\([^)]*\\)" links "${text}")
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    string(REGEX MATCH "^\\[([^]]*)\\]\\(([^)#]*)[^)]*\\)$" matched "${link}")
    set(label "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    if(target MATCHES "^[a-z]+:" OR target STREQUAL "" OR target IN_LIST beside)
      continue()
    endif()
    if(label STREQUAL target)
      set(label "`${label}`")
    endif()
    string(REPLACE "${link}" "${label}" text "${text}")
  endforeach()
  write_if_changed(${output} "${text}")
endfunction()

write_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${documents_dir}/copyright)
write_debian_changelog(${PROJECT_SOURCE_DIR}/NEWS.md ${documents_dir}/changelog)
write_installed_readme(${PROJECT_SOURCE_DIR}/README.md ${documents_dir}/README.md)

# The changelog compressed when the programs are built.
set(changelog ${documents_dir}/changelog)
if(GZIP_PROGRAM)
  set(changelog ${documents_dir}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -Dcompressed_source=${documents_dir}/changelog -Dcompressed_output=${changelog}
            -Dcompressed_gzip=${GZIP_PROGRAM} -P ${PROJECT_SOURCE_DIR}/cmake/compress.cmake
    DEPENDS ${documents_dir}/changelog ${PROJECT_SOURCE_DIR}/cmake/compress.cmake
    VERBATIM)
endif()
add_custom_target(documents ALL DEPENDS ${changelog})

# At install time, so that the pages name the documentation folder of the
# prefix they are installed to.
function(install_compressed source destination)
  install(CODE "
    set(compressed_source \"${source}\")
    set(compressed_destination \"${destination}\")
    set(compressed_docdir \"${CMAKE_INSTALL_DOCDIR}\")
    set(compressed_gzip \"${GZIP_PROGRAM}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_compressed.cmake\")")
endfunction()

install(FILES ${documents_dir}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/function.dat
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
set(notices ${PROJECT_SOURCE_DIR}/NEWS.md)
if(INSTALL_LICENSE)
  list(PREPEND notices ${PROJECT_SOURCE_DIR}/LICENSE)
endif()
install(FILES ${notices} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT notices)
install(FILES ${documents_dir}/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

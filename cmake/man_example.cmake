# SPDX-License-Identifier: MIT
# gridlet_man_example(TEXT_VAR FOLDER): the manual page in TEXT_VAR names
# the example data file in FOLDER. A page names it by a path ending in
# /examples/function.dat (Cardlet's names none); each such path becomes
# FOLDER/function.dat,
# written as roff has it (backslashes and minus signs escaped). The path is
# found by its end alone, whatever folder the page's source gives.
function(gridlet_man_example text_var folder)
  set(text "${${text_var}}")
  string(REPLACE "\\" "\\e" roff_folder "${folder}")
  string(REPLACE "-" "\\-" roff_folder "${roff_folder}")
  string(REGEX MATCHALL "[^ \n]*/examples/function\\.dat" paths "${text}")
  list(REMOVE_DUPLICATES paths)
  foreach(path IN LISTS paths)
    string(REPLACE "${path}" "${roff_folder}/function.dat" text "${text}")
  endforeach()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

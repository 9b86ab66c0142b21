// SPDX-License-Identifier: MIT
// Windows has no manual pages: the zip's README.txt, beside the programs,
// is where the rest is.
#include "#3/help_platform.h"

bool is_help_option(const char* /*argument*/) { return false; }

const char* help_option_line() { return ""; }

const char* further_reading(Program program) {
  return program == Program::gridlet ? "More in README.txt, beside gridlet.exe.\n"
                                     : "More in README.txt, beside cardlet.exe.\n";
}

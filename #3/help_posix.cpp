// SPDX-License-Identifier: MIT
// The manual pages are installed beside the programs; the arguments are
// the bytes typed, in the locale's character set.
#include "#3/help_platform.h"

// "/?" is a path here, an argument like any other.
bool is_help_option(const char* /*argument*/) { return false; }

const char* help_option_line() { return ""; }

const char* further_reading(Program program) {
  return program == Program::gridlet ? "The manual page: man gridlet\n"
                                     : "The manual page: man cardlet\n";
}

std::string typed_argument(int /*index*/, const char* argument) { return argument; }

int write_error(int error_number) { return error_number; }

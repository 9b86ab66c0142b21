// SPDX-License-Identifier: MIT
// The manual pages are installed beside the programs; the arguments are
// the bytes typed, in the locale's character set.
#include <cstring>

#include "#3/help_platform.h"

const char* further_reading(Program program) {
  return program == Program::gridlet ? "The manual page: man gridlet\n"
                                     : "The manual page: man cardlet\n";
}

bool is_system_help(const char* /*argument*/) { return false; }

std::string typed_argument(int /*index*/, const char* argument) { return argument; }

std::string write_failure(int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "write error";
}

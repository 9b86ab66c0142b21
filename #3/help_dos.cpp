// SPDX-License-Identifier: MIT
// DOS has no manual pages: the zip's README.TXT, beside the programs, is
// where the rest is. The arguments are the bytes typed, in code page 866.
#include <cstring>

#include "#3/help_platform.h"

const char* further_reading(Program program) {
  return program == Program::gridlet ? "More in README.TXT, beside GRIDLET.EXE.\n"
                                     : "More in README.TXT, beside CARDLET.COM.\n";
}

bool is_system_help(const char* /*argument*/) { return false; }

std::string typed_argument(int /*index*/, const char* argument) { return argument; }

std::string write_failure(int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "write error";
}

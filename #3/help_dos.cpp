// SPDX-License-Identifier: MIT
// DOS has no manual pages: the zip's README.TXT, beside the programs, is
// where the rest is. Its users ask any program for help with /?. The
// arguments are the bytes typed, in code page 866.
#include "#3/help_platform.h"

#include <cstring>

// "/?", a DOS user's way of asking any program for help.
bool is_help_option(const char* argument) { return std::strcmp(argument, "/?") == 0; }

const char* help_option_line() { return "  /?             the same as --help\n"; }

const char* further_reading(Program program) {
  return program == Program::gridlet ? "More in README.TXT, beside GRIDLET.EXE.\n"
                                     : "More in README.TXT, beside CARDLET.COM.\n";
}

std::string typed_argument(int /*index*/, const char* argument) { return argument; }

int write_error(int error_number) { return error_number; }

// SPDX-License-Identifier: MIT
// DOS has no manual pages: the zip's README.TXT, beside the programs, is
// where the rest is.
#include "#3/help_platform.h"

const char* further_reading(Program program) {
  return program == Program::gridlet ? "More in README.TXT, beside GRIDLET.EXE.\n"
                                     : "More in README.TXT, beside CARDLET.COM.\n";
}

// SPDX-License-Identifier: MIT
// The manual pages are installed beside the programs.
#include "#3/help_platform.h"

const char* further_reading(Program program) {
  return program == Program::gridlet ? "The manual page: man gridlet\n"
                                     : "The manual page: man cardlet\n";
}

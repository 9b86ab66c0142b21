// SPDX-License-Identifier: MIT
#include "system/standard_error.h"

#include <unistd.h>

#include <string>

#include "system/write_posix.h"

namespace sys {

void tell_standard_error(std::string_view line) {
  std::string ended(line);
  ended += '\n';
  WriteRules rules;
  rules.hold_signals = true;
  int ignored = 0;
  write_all(STDERR_FILENO, ended, ignored, rules);
}

}  // namespace sys

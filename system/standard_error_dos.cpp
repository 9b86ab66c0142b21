// SPDX-License-Identifier: MIT
#include "system/standard_error.h"

#include <string>

#include "dos/dos.h"
#include "system/text_mode.h"
#include "system/write_dos.h"

namespace sys {

void tell_standard_error(std::string_view line) {
  std::string ended(line);
  ended += text_mode::kLineEnd;
  int ignored = 0;
  write_all(dos::kStderr, ended, ignored);
}

}  // namespace sys

// SPDX-License-Identifier: MIT
#include "system/standard_error.h"

#include "dos/dos.h"
#include "system/text_mode.h"
#include "system/write_dos.h"

namespace sys {

// In two writes: no room is taken for a copy in a program this small.
void tell_standard_error(std::string_view line) {
  int ignored = 0;
  if (write_all(dos::kStderr, line, ignored)) write_all(dos::kStderr, text_mode::kLineEnd, ignored);
}

}  // namespace sys

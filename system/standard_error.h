// SPDX-License-Identifier: MIT
// One line on standard error, for the programs' own messages: one
// implementation per platform is built.
#pragma once

#include <string_view>

namespace sys {

// `line` and the platform's line end on standard error; a standard error
// nobody reads loses it, and a closed one never ends the program. The
// line is in the character set of the system's own messages: the
// locale's on POSIX; UTF-8 on Windows, where a console shows it whatever
// its code page and a file or pipe gets it in the console's output code
// page (as chcp shows it), or the system's ANSI code page with no console;
// code page 866 on DOS.
void tell_standard_error(std::string_view line);

}  // namespace sys

// SPDX-License-Identifier: MIT
// Seams for tests: a console detached from any terminal, whose pauses and
// redirected standard output are handed to the test instead. Built into
// the tests' own library, never into the programs.
#pragma once

#include <functional>
#include <string>

#include "console/screen.h"

namespace console {

struct Detached {
  // True: standard output is the console and goes through the screen.
  // False: standard output is redirected and reaches `stdout_sink`.
  bool stdout_is_console = true;
  // Gets each standard-output write's bytes at once, already in text mode
  // ("\n" as "\r\n"): the 512-byte buffering of a real redirected
  // standard output is left out, so a test sees every byte when written.
  std::function<void(const std::string&)> stdout_sink;
  std::function<void(unsigned seconds)> pause;
};

// Replace the console's state with a fresh detached one (start-up colours,
// blank screen); a console in use before is finished first.
void detach_for_test(Detached setup);

// The screen model as the program has drawn it so far.
const Screen& screen();

}  // namespace console

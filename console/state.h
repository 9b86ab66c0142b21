// SPDX-License-Identifier: MIT
// The console's one state, for the console's own files: the operations
// the programs call, and whatever sets up a console of another kind.
#pragma once

#include <memory>

#include "console/backend.h"
#include "console/redirected.h"
#include "console/screen.h"

namespace console {

struct State {
  Screen screen;
  // Where the screen is shown; null when nowhere, and then console writes
  // change only the model.
  std::unique_ptr<Display> display;
  // Standard output lands on the screen, not in `redirected`.
  bool stdout_is_console = false;
  RedirectedStdout redirected;
  // Pauses present the screen and return at once.
  bool skip_pauses = false;
  bool finished = false;

  State(std::unique_ptr<Display> shown_on, bool console_stdout, RedirectedStdout out)
      : display(std::move(shown_on)),
        stdout_is_console(console_stdout),
        redirected(std::move(out)) {}
};

// The console's state, made on first use.
State& console();

// `state` becomes the console's; one in use before is finished first.
void install(std::unique_ptr<State> state);

}  // namespace console

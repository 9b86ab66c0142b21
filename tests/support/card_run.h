// SPDX-License-Identifier: MIT
// The title card's whole run on a detached console: the screen during its
// pause and at its end.
#pragma once

#include <string>

#include "#3/VYQS.h"
#include "console/console.h"
#include "console/testing.h"

struct CardRun {
  console::Screen card;   // during the pause
  console::Screen after;  // at the end
};

inline CardRun run_card() {
  CardRun run;
  console::Detached setup;
  setup.stdout_sink = [](const std::string&) {};
  setup.pause = [&](unsigned) { run.card = console::screen(); };
  console::detach_for_test(setup);
  vyqs();
  run.after = console::screen();
  return run;
}

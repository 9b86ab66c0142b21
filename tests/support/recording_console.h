// SPDX-License-Identifier: MIT
// A detached console that records what a program would have shown: the
// screen at every pause, the pauses themselves, and redirected output.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing.h"
#include "tests/support/golden.h"

struct RecordingConsole {
  std::vector<unsigned> pauses;
  std::vector<std::string> pictures_at_pause;  // golden::render at each pause
  std::string redirected;                      // bytes that reached "fd 1"

  explicit RecordingConsole(bool stdout_is_console = true) {
    console::Detached setup;
    setup.stdout_is_console = stdout_is_console;
    setup.stdout_sink = [this](const std::string& bytes) { redirected += bytes; };
    setup.pause = [this](unsigned seconds) {
      pauses.push_back(seconds);
      pictures_at_pause.push_back(golden::render(console::screen()));
    };
    console::detach_for_test(setup);
  }
};

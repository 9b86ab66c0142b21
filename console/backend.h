// SPDX-License-Identifier: MIT
// What the shared console needs from the platform it runs on: somewhere to
// show the screen model, a pause that keeps it shown, and standard output
// when that is not the display. One implementation per platform is built.
#pragma once

#include <memory>
#include <string_view>

#include "console/screen.h"

namespace console {

class Display {
 public:
  // The platform's display for this process, taken over from now until
  // finish(); null when there is none (no terminal, no console window).
  static std::unique_ptr<Display> open();

  virtual ~Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Whether standard output is shown on this display too.
  virtual bool shows_stdout() const = 0;
  // Show `screen` in one frame.
  virtual void present(const Screen& screen) = 0;
  // Whether the last frame presented is on view: not when the display has
  // gone (a hung-up terminal) or belongs to another job for now.
  virtual bool seen() const = 0;
  // Wait `seconds` with `screen` shown; whatever makes the display show
  // something else meanwhile (a resize, a return from a stop) presents it
  // again, and time spent in a stop the program is told of (Ctrl-Z) is not
  // counted.
  virtual void wait(const Screen& screen, unsigned seconds) = 0;
  // Show `screen` a last time and hand the display back as it was found.
  // With `exiting`, the process ends next: what it would hand back only
  // for its own later use (signal actions that, unused, act as the
  // defaults did) may stay.
  virtual void finish(const Screen& screen, bool exiting) = 0;

 protected:
  Display() = default;
};

// A pause with nothing shown: `seconds` of the program's time, however
// often signals interrupt it.
void wait_undisplayed(unsigned seconds);

// The display the console shows on now, or null: for the platform's signal
// or event handlers, which are handed no other way to find it.
// Async-signal-safe.
Display* current_display();

// From now until the process ends, a write to a pipe whose reader has gone
// fails instead of ending the process (SIGPIPE held back where the
// platform has it): for a program that reports its own failed writes and
// then ends.
void fail_writes_to_closed_pipes();

// Standard output's bytes when it is not the display, all of them unless
// the file refuses them.
void write_stdout(std::string_view bytes);

}  // namespace console

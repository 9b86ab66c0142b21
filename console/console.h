// The colour text console the programs draw on: an 80x25 screen of
// code-page-866 cells shown on the controlling terminal, and the
// standard-output channel that shares its cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "screen.h"

namespace console {

// Clear the whole screen in the current colours; cursor to row 1, column 1.
void clrscr();
// Text colour becomes c & 15, blink c & 128; background unchanged.
void textcolor(int c);
// Background becomes c & 7; text colour and blink unchanged.
void textbackground(int c);
// Console write: formats like printf, then writes at the cursor in the
// current colours.
void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Console write of bytes as they stand, never read as a format.
void cputs(const std::string& text);
// Standard-output write, text mode: on the console it lands at the shared
// cursor in the cells' own colours; redirected, each "\n" leaves as "\r\n".
void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Pause for whole seconds; the screen is flushed first, nothing is read.
void sleep(unsigned seconds);

// Whether the console is shown on a terminal at all; false under cron, CI
// or a detached pipe, where nothing the programs draw is seen.
bool on_terminal();

// The screen model as the programs have drawn it so far.
const Screen& screen();

// Seams for tests: a console detached from any terminal, whose pauses and
// redirected standard output are handed to the test instead.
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
// blank screen); a console in use before is finished first. Used by unit
// tests only.
void detach_for_test(Detached setup);

}  // namespace console

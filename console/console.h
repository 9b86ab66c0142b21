// SPDX-License-Identifier: MIT
// The colour text console the programs draw on: an 80x25 screen of
// code-page-866 cells shown on the controlling terminal, and the
// standard-output channel that shares its cursor.
//
// The writes below change the screen model only: nothing reaches the
// terminal until the screen is presented, by show(), by sleep() and at
// exit.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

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
// Standard output, where it is not the terminal, gets nothing from now on,
// and what it holds back so far is dropped: for a standard output that is
// one of the program's own files, which must keep its bytes. What it held
// back is all there was while less than 512 bytes were written to it.
void withhold_stdout();
// Show the screen model on the terminal, in one frame, and say whether it
// is seen there: not with no terminal at all (cron, CI, a detached pipe),
// not on a terminal that has hung up, not while the program runs in the
// background (a job sent there, which draws again when brought back).
bool show();
// Pause for whole seconds; the screen is presented first, nothing is read.
// A resize or a return from a stop (fg) presents it again at once, and
// the pause goes on for the time it had left. With GRIDLET_NO_PAUSE set
// to anything but the empty string, it returns once the screen is
// presented.
void sleep(unsigned seconds);

}  // namespace console

// SPDX-License-Identifier: MIT
// Readable screen pictures for golden files, the same for the screen model
// and for a real terminal's screen, so one expected file serves both.
//
//   cursor <row> <col>          1-based
//   text                        25 lines of 80 characters, UTF-8
//   fg                          25 lines of 80 hex digits 0-f; "." for a blank
//                               cell, whose text colour cannot be seen
//   bg                          25 lines of 80 digits 0-7
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/screen.h"

namespace golden {

// One cell as it shows: a Unicode character and its colours.
struct Shown {
  char32_t ch = U' ';
  int fg = 7;
  int bg = 0;
};

struct Picture {
  std::vector<Shown> cells = std::vector<Shown>(console::kColumns * console::kRows);
  int cursor_row = 1;
  int cursor_col = 1;
  Shown& at(int row, int col) { return cells[row * console::kColumns + col]; }
};

// Code page 866 to Unicode, written out here so the tests do not lean on
// the converter the console itself uses.
char32_t cp866_to_unicode(unsigned char byte);

Picture from_screen(const console::Screen& screen);
std::string render(const Picture& picture);
std::string render(const console::Screen& screen);

// Expected pictures live in tests/golden/; the directory is compiled in.
std::string read_golden(const std::string& name);
// On a mismatch, the actual picture is written beside the build as
// <name>.actual for inspection; returns whether they agree.
bool matches_golden(const std::string& name, const std::string& actual);

}  // namespace golden

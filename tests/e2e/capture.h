// SPDX-License-Identifier: MIT
// What a terminal emulator shows, read back from its own dump of the
// screen: `tmux capture-pane -p -e -N` writes each row as UTF-8 text with
// SGR sequences wherever the attributes change. The cells come back in DOS
// colour numbers so they compare with the screen model's pictures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/golden.h"

namespace e2e {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The terminal's own default colour: the program never set one. It renders
// as "?" in a picture, so it can never pass for a DOS colour.
constexpr int kDefaultColour = -1;
// A colour outside the sixteen of the DOS palette.
constexpr int kForeignColour = -2;

// How a colour was given to the terminal.
enum class ColourForm {
  none,     // the default colour
  basic,    // 30-37, 90-97, 40-47, 100-107
  indexed,  // 38;5;n or 48;5;n
  rgb,      // 38;2;r;g;b or 48;2;r;g;b
};

// Attributes other than colour, as bits.
enum Attribute : unsigned {
  kBold = 1u << 0,
  kDim = 1u << 1,
  kItalic = 1u << 2,
  kUnderline = 1u << 3,
  kBlink = 1u << 4,
  kReverse = 1u << 5,
  kHidden = 1u << 6,
  kStrike = 1u << 7,
  kOverline = 1u << 8,
  kAlternateCharset = 1u << 9,  // shifted out to the line-drawing set
};

struct TermCell {
  char32_t ch = U' ';
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  ColourForm fg_form = ColourForm::none;
  ColourForm bg_form = ColourForm::none;
  unsigned attributes = 0;
};

struct TermScreen {
  std::vector<TermCell> cells = std::vector<TermCell>(kColumns * kRows);
  int cursor_row = 1;  // 1-based, as the pictures count
  int cursor_col = 1;
  bool cursor_visible = true;

  TermCell& at(int row, int col) { return cells[row * kColumns + col]; }
  const TermCell& at(int row, int col) const { return cells[row * kColumns + col]; }
};

// ANSI colour codes to DOS colour numbers: the ANSI order is black, red,
// green, yellow, blue, magenta, cyan, white; DOS swaps red and blue, and
// cyan and yellow (brown).
int dos_from_ansi(int ansi);            // 0..15, bright ones 8..15
int dos_from_rgb(int r, int g, int b);  // the VGA text palette, else foreign

// Reads a capture of kRows lines. Cells past a line's end keep the default
// colours, as the terminal shows them. The cursor is not in the capture;
// it stays at row 1, column 1.
TermScreen parse_capture(std::string_view capture);

golden::Picture to_picture(const TermScreen& screen);
std::string render(const TermScreen& screen);

// The "cursor" and "text" sections of a rendered picture, without colours.
std::string text_part(const std::string& rendering);

}  // namespace e2e

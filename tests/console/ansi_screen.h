// SPDX-License-Identifier: MIT
// A small terminal emulator for tests: it reads the bytes the console
// sends and keeps the picture a terminal would show. Written apart from the
// renderer, with its own colour tables, so the two check each other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testterm {

// A colour the terminal shows: a DOS colour number, or the terminal's own
// default, or something no DOS colour maps to.
constexpr int kDefault = -1;
constexpr int kOdd = -2;

struct TermCell {
  std::string glyph = "?";  // one UTF-8 character
  int fg = kDefault;
  int bg = kDefault;
  bool blink = false;
  bool bold = false;
};

class AnsiScreen {
 public:
  // `bce`: erasing fills with the current background, as xterm does; the
  // screen starts full of garbage from an earlier program.
  AnsiScreen(int rows, int cols, bool bce);

  void feed(std::string_view bytes);

  const TermCell& at(int row, int col) const { return cells_[row * cols_ + col]; }
  int row() const { return row_; }
  int col() const { return col_; }
  // What a terminal would not have taken quietly: raw control bytes, escape
  // sequences we do not send, line feeds, scrolling.
  const std::vector<std::string>& complaints() const { return complaints_; }

 private:
  void print(std::string glyph);
  void control(char byte);
  void sequence(std::string_view params, char final);
  void select_graphic(const std::vector<int>& params);
  void erase_screen();
  void next_line();
  void line_feed();
  void repeat(int count);
  void erase_chars(int count);

  int rows_;
  int cols_;
  bool bce_;
  std::vector<TermCell> cells_;
  int row_ = 0;
  int col_ = 0;
  bool pending_wrap_ = false;
  TermCell pen_{" ", kDefault, kDefault, false, false};
  std::string last_glyph_;  // the character just printed, for a repeat
  std::string partial_;     // an escape sequence or UTF-8 character cut short
  std::vector<std::string> complaints_;
};

}  // namespace testterm

// SPDX-License-Identifier: MIT
// The screen model: 80x25 cells of code-page-866 bytes with their colours,
// the cursor and the current colours. It knows nothing of terminals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Light grey on black: a terminal cannot tell us the colours under its
// cursor, so the console starts in the usual DOS prompt colours.
constexpr std::uint8_t kStartupText = 7;
constexpr std::uint8_t kStartupBackground = 0;

struct Cell {
  std::uint8_t ch = ' ';                 // code-page-866 byte
  std::uint8_t fg = kStartupText;        // 0..15
  std::uint8_t bg = kStartupBackground;  // 0..7
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

struct Colours {
  std::uint8_t fg = kStartupText;
  std::uint8_t bg = kStartupBackground;
  bool blink = false;
  bool operator==(const Colours&) const = default;
};

class Screen {
 public:
  // Blank in the startup colours, cursor home.
  Screen() = default;

  // Fill with spaces in the current colours; cursor home; colours kept.
  void clear();
  void set_textcolor(int c);       // fg = c & 15, blink = c & 128
  void set_textbackground(int c);  // bg = c & 7

  // A console write of each of `bytes` in turn, in the current colours.
  void console_write(std::string_view bytes);
  // A standard-output byte landing on the console: the cell keeps its
  // colours, only its character changes. Text-mode "\n" -> "\r\n" is the
  // caller's business.
  void stdout_put(std::uint8_t byte);

  // 0-based row and column.
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  // Every cell, row by row.
  const std::array<Cell, kColumns * kRows>& cells() const { return cells_; }
  int row() const { return row_; }
  int col() const { return col_; }
  Colours colours() const { return colours_; }

 private:
  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>(row * kColumns + col);
  }
  // A carriage return or line feed moves the cursor instead of drawing.
  bool moved_by(std::uint8_t byte);
  void advance();    // one column right, wrapping and scrolling
  void line_feed();  // one row down, scrolling on the last row
  void scroll_up();

  std::array<Cell, kColumns * kRows> cells_;
  int row_ = 0;
  int col_ = 0;
  Colours colours_;
};

}  // namespace console

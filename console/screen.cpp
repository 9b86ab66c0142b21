#include "screen.h"

#include <algorithm>

namespace console {

namespace {
constexpr std::uint8_t kSpace = ' ';
constexpr int kTextMask = 15;
constexpr int kBlinkBit = 128;
constexpr int kBackgroundMask = 7;
}  // namespace

Screen::Screen() { clear(); }

void Screen::clear() {
  cells_.fill(Cell{kSpace, colours_.fg, colours_.bg, colours_.blink});
  row_ = 0;
  col_ = 0;
}

void Screen::set_textcolor(int c) {
  colours_.fg = static_cast<std::uint8_t>(c & kTextMask);
  colours_.blink = (c & kBlinkBit) != 0;
}

void Screen::set_textbackground(int c) {
  colours_.bg = static_cast<std::uint8_t>(c & kBackgroundMask);
}

void Screen::console_put(std::uint8_t byte) {
  if (moved_by(byte)) return;
  cells_[index(row_, col_)] = Cell{byte, colours_.fg, colours_.bg, colours_.blink};
  advance();
}

void Screen::stdout_put(std::uint8_t byte) {
  if (moved_by(byte)) return;
  cells_[index(row_, col_)].ch = byte;
  advance();
}

bool Screen::moved_by(std::uint8_t byte) {
  switch (byte) {
    case '\r': col_ = 0; return true;
    case '\n': line_feed(); return true;
    default: return false;
  }
}

void Screen::advance() {
  if (++col_ < kColumns) return;
  col_ = 0;
  line_feed();
}

void Screen::line_feed() {
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  scroll_up();
}

void Screen::scroll_up() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(),
            Cell{kSpace, colours_.fg, colours_.bg, colours_.blink});
}

}  // namespace console

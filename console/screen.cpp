// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace console {

namespace {
constexpr std::uint8_t kSpace = ' ';
constexpr int kTextMask = 15;
constexpr int kBlinkBit = 128;
constexpr int kBackgroundMask = 7;
}  // namespace


void Screen::clear() {
  // One row cell by cell, the others copied from it whole.
  const auto first = cells_.begin();
  std::fill(first, first + kColumns, Cell{kSpace, colours_.fg, colours_.bg, colours_.blink});
  // The cell count is a whole multiple of kColumns, so row lands exactly on end() and the loop
  // stops.
  for (auto row = first + kColumns; row != cells_.end(); row += kColumns) {
    std::copy(first, first + kColumns, row);
  }
  row_ = 0;
  col_ = 0;
}

void Screen::set_textcolor(int c) {
  // For c = 143, fg becomes 15 and blink true; c = 15 gives the same fg and turns blink off.
  colours_.fg = static_cast<std::uint8_t>(c & kTextMask);
  colours_.blink = (c & kBlinkBit) != 0;
}

void Screen::set_textbackground(int c) {
  colours_.bg = static_cast<std::uint8_t>(c & kBackgroundMask);
}

void Screen::console_write(std::string_view bytes) {
  Cell drawn{0, colours_.fg, colours_.bg, colours_.blink};
  while (!bytes.empty()) {
    if (moved_by(static_cast<std::uint8_t>(bytes.front()))) {
      bytes.remove_prefix(1);
      continue;
    }
    // The bytes up to the next line control or the end of the row, at once.
    std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(kColumns - col_));
    // The second search covers only what the first left, so count ends at the nearer control:
    // "ab\ncd\r" gives 5, then 2. It stays at least 1, since moved_by() refused the front byte.
    for (const char control : {'\r', '\n'}) {
      if (const void* at = std::memchr(bytes.data(), control, count)) {
        count = static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data());
      }
    }
    Cell* cell = &cells_[index(row_, col_)];
    for (std::size_t i = 0; i < count; ++i) {
      drawn.ch = static_cast<std::uint8_t>(bytes[i]);
      cell[i] = drawn;
    }
    bytes.remove_prefix(count);
    // Stops on the last cell drawn, so that advance() alone handles the wrap: from column 78, two
    // bytes give 79, then column 0 a row down.
    col_ += static_cast<int>(count) - 1;
    advance();
  }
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

// Wraps as soon as the last column is filled, so col_ is a valid index between calls.
void Screen::advance() {
  if (++col_ < kColumns) return;
  col_ = 0;
  line_feed();
}

// The column is kept: a lone '\n' moves straight down.
void Screen::line_feed() {
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  scroll_up();
}

void Screen::scroll_up() {
  // The ranges overlap; copying forwards is right because the destination starts first.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(),
            Cell{kSpace, colours_.fg, colours_.bg, colours_.blink});
}

}  // namespace console

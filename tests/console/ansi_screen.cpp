// SPDX-License-Identifier: MIT
#include "tests/console/ansi_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace testterm {

namespace {

// ANSI colour order (red first) to DOS order (blue first).
constexpr std::array<int, 8> kDosOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<int, 16> kVgaRgb = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Only an exact match counts: 170, 85, 0 packs to 0xAA5500 and gives 6, while a channel one step
// off gives kOdd.
int dos_of_rgb(int r, int g, int b) {
  const int rgb = r << 16 | g << 8 | b;
  for (int i = 0; i < 16; ++i) {
    if (kVgaRgb[i] == rgb) return i;
  }
  return kOdd;
}

// An empty parameter reads as 0 and there is at least one entry, so sequence() can use n[0]
// unchecked: an empty string gives {0}, "5;" gives {5, 0}.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  std::string number;
  for (char c : params) {
    if (c == ';') {
      out.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      number.clear();
    } else {
      number += c;
    }
  }
  out.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
  return out;
}

// feed() collects this many bytes before printing: a lead of 0xD0 asks for 2, 0xE2 for 3.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

}  // namespace

AnsiScreen::AnsiScreen(int rows, int cols, bool bce)
    : rows_(rows), cols_(cols), bce_(bce), cells_(static_cast<std::size_t>(rows * cols)) {
  // The differing periods vary colours and attributes from cell to cell, so a place the console
  // failed to draw does not pass for a blank.
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    cells_[i] =
        TermCell{"#", static_cast<int>(i % 16), static_cast<int>(i % 7), i % 5 == 0, i % 3 == 0};
  }
}

// Works byte by byte and keeps anything unfinished in partial_, so a sequence or character split
// between two calls is still read whole. The first byte of partial_ tells which of the two is
// being collected.
void AnsiScreen::feed(std::string_view bytes) {
  for (char byte : bytes) {
    const auto u = static_cast<unsigned char>(byte);
    if (!partial_.empty() && partial_[0] == '\x1b') {
      partial_ += byte;
      if (partial_.size() == 2) {
        if (byte == 'E') {
          next_line();
          partial_.clear();
        } else if (byte != '[') {
          complaints_.push_back("escape without [");
          partial_.clear();
        }
      } else if (u >= 0x40 && u <= 0x7E) {
        // Cuts off the escape, the bracket and the final byte: for ESC[1;5H, six bytes long,
        // substr(2, 3) leaves "1;5".
        sequence(std::string_view(partial_).substr(2, partial_.size() - 3), byte);
        partial_.clear();
      }
      continue;
    }
    if (!partial_.empty()) {
      partial_ += byte;
      if (partial_.size() == utf8_length(static_cast<unsigned char>(partial_[0]))) {
        print(partial_);
        partial_.clear();
      }
      continue;
    }
    if (byte == '\x1b') {
      partial_ = byte;
    } else if (u < 0x20 || u == 0x7F) {
      control(byte);
    } else if (utf8_length(u) == 1) {
      print(std::string(1, byte));
    } else {
      partial_ = byte;
    }
  }
}

// Filling the last column leaves the cursor there with pending_wrap_ set; only the next glyph
// moves on, so a full bottom row does not scroll by itself.
void AnsiScreen::print(std::string glyph) {
  last_glyph_ = glyph;
  if (pending_wrap_) {
    // The wrap a terminal defers until the next character.
    pending_wrap_ = false;
    col_ = 0;
    line_feed();
  }
  TermCell& cell = cells_[row_ * cols_ + col_];
  // The whole pen goes in first for its colours and attributes; its placeholder glyph is then
  // replaced.
  cell = pen_;
  cell.glyph = std::move(glyph);
  if (col_ + 1 < cols_) {
    ++col_;
  } else {
    pending_wrap_ = true;
  }
}

// Only a carriage return passes without complaint. A line feed is reported but still moves down,
// in the same column, so the picture stays meaningful afterwards.
void AnsiScreen::control(char byte) {
  last_glyph_.clear();
  if (byte == '\r') {
    col_ = 0;
    pending_wrap_ = false;
    return;
  }
  complaints_.push_back("raw control byte " + std::to_string(static_cast<unsigned char>(byte)));
  if (byte == '\n') line_feed();
}

// NEL: the start of the next row, whatever wrap was pending.
void AnsiScreen::next_line() {
  last_glyph_.clear();
  col_ = 0;
  pending_wrap_ = false;
  line_feed();
}

void AnsiScreen::line_feed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  complaints_.push_back("scrolled");
  // Drops the top row and adds a blank one at the bottom in default colours; row_ stays on the
  // last row.
  cells_.erase(cells_.begin(), cells_.begin() + cols_);
  cells_.resize(static_cast<std::size_t>(rows_ * cols_),
                TermCell{" ", kDefault, kDefault, false, false});
}

void AnsiScreen::sequence(std::string_view params, char final) {
  const std::vector<int> n = numbers(params);
  const std::string last = std::move(last_glyph_);
  last_glyph_.clear();
  // Terminals differ on where these act while a wrap is pending.
  if (pending_wrap_ && (final == 'X' || final == 'C' || final == 'A' || final == 'B')) {
    complaints_.push_back("sequence " + std::string(params) + final + " with a wrap pending");
  }
  switch (final) {
    case 'b':
      // Terminals differ on repeating anything but a one-byte character.
      if (last.size() != 1) break;
      last_glyph_ = last;
      repeat(std::max(n[0], 1));
      return;
    case 'X': erase_chars(std::max(n[0], 1)); return;
    case 'H':
      row_ = std::min(std::max(n[0], 1), rows_) - 1;
      col_ = std::min(std::max(n.size() > 1 ? n[1] : 1, 1), cols_) - 1;
      pending_wrap_ = false;
      return;
    case 'C':
      col_ = std::min(col_ + std::max(n[0], 1), cols_ - 1);
      pending_wrap_ = false;
      return;
    case 'B':
      row_ = std::min(row_ + std::max(n[0], 1), rows_ - 1);
      pending_wrap_ = false;
      return;
    case 'A':
      row_ = std::max(row_ - std::max(n[0], 1), 0);
      pending_wrap_ = false;
      return;
    case 'J':
      if (n[0] == 2) {
        erase_screen();
        return;
      }
      break;
    case 'm': select_graphic(n); return;
    case 'r':
      // The scroll region back to the whole screen, the one this emulator
      // has; it homes the cursor.
      if (!params.empty()) break;
      row_ = 0;
      col_ = 0;
      pending_wrap_ = false;
      return;
    case 'h':
      if (params == "?7") return;  // auto wrap on, as this emulator always wraps
      break;
    default: break;
  }
  complaints_.push_back("sequence " + std::string(params) + final);
}

void AnsiScreen::repeat(int count) {
  // Going through print() makes repeated characters wrap like typed ones; it takes its glyph by
  // value, so its assignment to last_glyph_ is harmless here.
  for (int i = 0; i < count; ++i) print(last_glyph_);
}

// Stops at the end of the row and leaves the cursor where it is.
void AnsiScreen::erase_chars(int count) {
  const TermCell blank{" ", kDefault, bce_ ? pen_.bg : kDefault, false, false};
  for (int col = col_; col < std::min(col_ + count, cols_); ++col)
    cells_[row_ * cols_ + col] = blank;
}

void AnsiScreen::erase_screen() {
  const TermCell blank{" ", kDefault, bce_ ? pen_.bg : kDefault, false, false};
  std::fill(cells_.begin(), cells_.end(), blank);
}

// Applies the parameters from left to right to the pen, which affects later glyphs and, with bce_,
// the background of later erasures.
void AnsiScreen::select_graphic(const std::vector<int>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen_ = TermCell{" ", kDefault, kDefault, false, false};
    } else if (p == 1 || p == 22) {
      pen_.bold = p == 1;
    } else if (p == 5 || p == 25) {
      pen_.blink = p == 5;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = kDosOfAnsi[p - 30];
    } else if (p >= 90 && p <= 97) {
      // 91 is bright red: kDosOfAnsi[1] + 8 = 12.
      pen_.fg = kDosOfAnsi[p - 90] + 8;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = kDosOfAnsi[p - 40];
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5 &&
               params[i + 2] < 16) {
      // The palette index is in ANSI order too: 9 splits into 9 % 8 = 1 and the bright half,
      // giving 4 + 8 = 12.
      const int ansi = params[i + 2];
      (p == 38 ? pen_.fg : pen_.bg) = kDosOfAnsi[ansi % 8] + (ansi >= 8 ? 8 : 0);
      // Skips the parameters just used; otherwise the 5 in 38;5;9 would be read again as blink.
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
      const int colour = dos_of_rgb(params[i + 2], params[i + 3], params[i + 4]);
      (p == 38 ? pen_.fg : pen_.bg) = colour;
      i += 4;
    } else {
      complaints_.push_back("attribute " + std::to_string(p));
    }
  }
}

}  // namespace testterm

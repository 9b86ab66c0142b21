// SPDX-License-Identifier: MIT
#include "tests/support/golden.h"

#include <cstdlib>

#include "tests/support/files.h"

namespace golden {

namespace {

// Bytes 0xB0 to 0xDF, indexed by byte minus 0xB0: 0xC9 is entry 25, U+2554, the double top left
// corner.
constexpr char32_t kBoxAndBlocks[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};

// Bytes 0xF0 to 0xFF, indexed by byte minus 0xF0: 0xFC is entry 12, U+2116.
constexpr char32_t kTail[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                                0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// Three bytes are enough because every character in the tables lies below U+10000. U+0410 takes
// the two-byte branch and becomes D0 90.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char hex_digit(int v) { return "0123456789abcdef"[v & 15]; }

// The no-break space from byte 0xFF does not count as blank, so its text colour is still printed.
bool is_blank(char32_t c) { return c == U' '; }

// Tested before the mask in hex_digit, which would turn -1 into a plausible "f".
char colour_digit(int v) { return v < 0 ? '?' : hex_digit(v); }

}  // namespace

char32_t cp866_to_unicode(unsigned char b) {
  // A zero byte shows as a space, so it also counts as blank in the fg block.
  if (b == 0) return U' ';
  if (b < 0x80) return b;
  if (b < 0xB0) return 0x0410 + (b - 0x80);  // А..Я, а..п
  if (b < 0xE0) return kBoxAndBlocks[b - 0xB0];
  if (b < 0xF0) return 0x0440 + (b - 0xE0);  // р..я
  return kTail[b - 0xF0];
}

Picture from_screen(const console::Screen& screen) {
  Picture p;
  for (int r = 0; r < console::kRows; ++r) {
    for (int c = 0; c < console::kColumns; ++c) {
      const console::Cell& cell = screen.at(r, c);
      p.at(r, c) = Shown{cp866_to_unicode(cell.ch), cell.fg, cell.bg};
    }
  }
  // The screen model counts from 0, the picture's cursor line from 1.
  p.cursor_row = screen.row() + 1;
  p.cursor_col = screen.col() + 1;
  return p;
}

std::string render(const Picture& p) {
  std::string out =
      "cursor " + std::to_string(p.cursor_row) + " " + std::to_string(p.cursor_col) + "\ntext\n";
  // Walks the cells in row order and ends each row with a line feed, so the three blocks share one
  // shape and differ only in what is appended per cell.
  auto block = [&](auto cell_text) {
    for (int r = 0; r < console::kRows; ++r) {
      for (int c = 0; c < console::kColumns; ++c) {
        cell_text(p.cells[r * console::kColumns + c]);
      }
      out += '\n';
    }
  };
  block([&](const Shown& s) { append_utf8(out, s.ch); });
  out += "fg\n";
  block([&](const Shown& s) { out += is_blank(s.ch) ? '.' : colour_digit(s.fg); });
  out += "bg\n";
  block([&](const Shown& s) { out += colour_digit(s.bg); });
  return out;
}

std::string render(const console::Screen& screen) { return render(from_screen(screen)); }

std::string read_golden(const std::string& name) {
  // A file that cannot be read gives an empty string, which no rendered picture equals, so a
  // missing golden file shows up as a mismatch.
  return support::read_bytes(std::string(GOLDEN_DIR) + "/" + name).value_or("");
}

bool matches_golden(const std::string& name, const std::string& actual) {
  // UPDATE_GOLDEN=1 rewrites the expected pictures; review the diff after.
  if (const char* update = std::getenv("UPDATE_GOLDEN"); update && *update == '1') {
    // In this mode the comparison is skipped and the picture always passes.
    support::write_bytes(std::string(GOLDEN_DIR) + "/" + name, actual);
    return true;
  }
  if (read_golden(name) == actual) return true;
  support::write_bytes(std::string(GOLDEN_ACTUAL_DIR) + "/" + name + ".actual", actual);
  return false;
}

}  // namespace golden

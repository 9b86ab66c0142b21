// SPDX-License-Identifier: MIT
#include "tests/e2e/capture.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace e2e {

namespace {

// Turns a terminal capture into a grid of cells in DOS colour numbers. parse_capture cuts the text
// at newlines and passes each line to parse_line along with one Pen, which outlives the line
// because colours and attributes carry over. Escape sequences go through escape_sequence to
// apply_sgr and change only that Pen; decoded characters are stamped with its current state.
// to_picture then reduces the cells to character and colours, so that render can use the golden
// picture format.
constexpr char kEscape = '\x1b';
constexpr char kShiftOut = '\x0e';
constexpr char kShiftIn = '\x0f';
constexpr char kBell = '\x07';

// Red and blue trade places, which swaps bits 0 and 2 of the number: ANSI 1 (001) becomes 4 (100),
// and ANSI 3 (011) becomes 6 (110).
constexpr std::array<int, 8> kDosFromAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kBright = 8;

// The VGA text palette, in DOS order.
constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The SGR state carried from cell to cell, and from line to line: the
// capture only writes what changes.
struct Pen {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  ColourForm fg_form = ColourForm::none;
  ColourForm bg_form = ColourForm::none;
  unsigned attributes = 0;
  // Kept apart from the attribute bits because shift out and shift in set it, not SGR, so an SGR
  // reset must leave it alone.
  bool shifted_out = false;
};

// One SGR parameter with its colon-separated sub-parameters.
using Parameter = std::vector<int>;

// Starts with one parameter of 0, so an empty SGR reads as a reset. An empty field counts as 0
// too: "0;4:3" gives {0} and {4, 3}, and "38:2::255:255:85" gives {38, 2, 0, 255, 255, 85}.
// Characters other than digits and separators are passed over.
std::vector<Parameter> split_parameters(std::string_view text) {
  std::vector<Parameter> out(1, Parameter(1, 0));
  for (char c : text) {
    if (c == ';') {
      out.emplace_back(1, 0);
    } else if (c == ':') {
      out.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back().back() = out.back().back() * 10 + (c - '0');
    }
  }
  return out;
}

// Indexes from 16 up are foreign even where a terminal's colour would look the same as a DOS one.
int dos_from_index(int index) {
  if (index >= 0 && index < 16) return dos_from_ansi(index);
  return kForeignColour;
}

// An extended colour (38, 48, 58), either in colon form within `p` or
// spread over the parameters after position `i`, which it advances.
// Returns the DOS colour and its form through the references.
void read_extended(const std::vector<Parameter>& params, std::size_t& i, int& colour,
                   ColourForm& form) {
  std::vector<int> rest;
  // More than one value means the colon form, where the colour is complete within this parameter.
  if (params[i].size() > 1) {
    rest.assign(params[i].begin() + 1, params[i].end());
    // "38:2::r:g:b" carries an empty colour-space id before the components.
    if (rest.size() == 5 && rest[0] == 2) rest.erase(rest.begin() + 1);
  } else {
    for (std::size_t j = i + 1; j < params.size(); ++j) rest.push_back(params[j].front());
  }
  // Holds for any form not recognised below; only a match replaces it.
  colour = kForeignColour;
  form = ColourForm::indexed;
  std::size_t used = 0;
  if (!rest.empty() && rest[0] == 5 && rest.size() >= 2) {
    colour = dos_from_index(rest[1]);
    used = 2;
  } else if (!rest.empty() && rest[0] == 2 && rest.size() >= 4) {
    colour = dos_from_rgb(rest[1], rest[2], rest[3]);
    form = ColourForm::rgb;
    used = 4;
  } else {
    // An unknown form swallows all that follows, so its numbers are not taken for SGR codes of
    // their own.
    used = rest.size();
  }
  // Only the semicolon form uses up later parameters. With "38;5;3;1", i goes from 0 to 2, and the
  // caller's ++i then lands on the 1, which is bold.
  if (params[i].size() == 1) i += used;
}

void apply_sgr(Pen& pen, std::string_view text) {
  const std::vector<Parameter> params = split_parameters(text);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int code = params[i].front();
    switch (code) {
      case 0: {
        const bool shifted = pen.shifted_out;
        pen = Pen{};
        pen.shifted_out = shifted;
        break;
      }
      case 1: pen.attributes |= kBold; break;
      case 2: pen.attributes |= kDim; break;
      case 3: pen.attributes |= kItalic; break;
      case 4:
        // "4:0" turns underlining off; other styles, such as "4:3", count as plain underline.
        if (params[i].size() > 1 && params[i][1] == 0) {
          pen.attributes &= ~kUnderline;
        } else {
          pen.attributes |= kUnderline;
        }
        break;
      case 5:
      case 6: pen.attributes |= kBlink; break;
      case 7: pen.attributes |= kReverse; break;
      case 8: pen.attributes |= kHidden; break;
      case 9: pen.attributes |= kStrike; break;
      case 21: pen.attributes |= kUnderline; break;
      // One code ends both bold and dim.
      case 22: pen.attributes &= ~(kBold | kDim); break;
      case 23: pen.attributes &= ~kItalic; break;
      case 24: pen.attributes &= ~kUnderline; break;
      case 25: pen.attributes &= ~kBlink; break;
      case 27: pen.attributes &= ~kReverse; break;
      case 28: pen.attributes &= ~kHidden; break;
      case 29: pen.attributes &= ~kStrike; break;
      case 53: pen.attributes |= kOverline; break;
      case 55: pen.attributes &= ~kOverline; break;
      case 38: read_extended(params, i, pen.fg, pen.fg_form); break;
      case 48: read_extended(params, i, pen.bg, pen.bg_form); break;
      // The underline colour is not kept, but its parameters must be consumed: otherwise "58;5;1"
      // would go on to set blink and bold.
      case 58: {
        int ignored_colour = 0;
        ColourForm ignored_form = ColourForm::none;
        read_extended(params, i, ignored_colour, ignored_form);
        break;
      }
      case 39:
        pen.fg = kDefaultColour;
        pen.fg_form = ColourForm::none;
        break;
      case 49:
        pen.bg = kDefaultColour;
        pen.bg_form = ColourForm::none;
        break;
      default:
        if (code >= 30 && code <= 37) {
          pen.fg = dos_from_ansi(code - 30);
          pen.fg_form = ColourForm::basic;
        } else if (code >= 90 && code <= 97) {
          // Code 91 gives ANSI 9, which dos_from_ansi turns into DOS 12.
          pen.fg = dos_from_ansi(code - 90 + kBright);
          pen.fg_form = ColourForm::basic;
        } else if (code >= 40 && code <= 47) {
          pen.bg = dos_from_ansi(code - 40);
          pen.bg_form = ColourForm::basic;
        } else if (code >= 100 && code <= 107) {
          pen.bg = dos_from_ansi(code - 100 + kBright);
          pen.bg_form = ColourForm::basic;
        }
        break;
    }
  }
}

// Decodes one UTF-8 character at `pos`, advancing it; a malformed byte
// comes back as U+FFFD so that it shows in a failing picture.
char32_t decode_utf8(std::string_view s, std::size_t& pos) {
  // Unsigned, since a plain char may be negative for bytes from 0x80 up and would fail the
  // comparisons below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(pos);
  int length = 1;
  char32_t c = lead;
  // Tested from the longest form down, as each lower bound also admits the longer leads. For E2 95
  // 90 the lead leaves 2, and the two continuation bytes make it 0x95 and then 0x2550.
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0x80) {
    // A continuation byte with no lead before it: one byte is consumed.
    ++pos;
    return U'\uFFFD';
  }
  // The line ends inside the character, so what is left of it becomes a single U+FFFD.
  if (pos + length > s.size()) {
    pos = s.size();
    return U'\uFFFD';
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(pos + k);
    if ((next & 0xC0) != 0x80) {
      // Stops on the offending byte, not past it, so that it is decoded afresh: E2 followed by 'A'
      // gives U+FFFD and then 'A'.
      pos += k;
      return U'\uFFFD';
    }
    c = (c << 6) | (next & 0x3F);
  }
  pos += length;
  return c;
}

// Skips an escape sequence starting at `pos` (on the ESC), applying SGR
// ones to the pen.
void escape_sequence(std::string_view line, std::size_t& pos, Pen& pen) {
  // Stepping past the ESC first guarantees progress, which parse_line's loop relies on to end.
  ++pos;
  if (pos >= line.size()) return;
  const char kind = line[pos++];
  if (kind == '[') {
    const std::size_t start = pos;
    while (pos < line.size() && !(line[pos] >= 0x40 && line[pos] <= 0x7E)) ++pos;
    // A sequence cut off by the end of the line is dropped without touching the pen.
    if (pos >= line.size()) return;
    const char final_byte = line[pos++];
    // pos is already past the final byte, hence the 1 taken off: for ESC[31m the text is "31".
    // Sequences with another final byte are skipped without effect.
    if (final_byte == 'm') apply_sgr(pen, line.substr(start, pos - 1 - start));
  } else if (kind == ']') {
    // Hyperlinks and the like: up to BEL or ESC backslash.
    while (pos < line.size()) {
      if (line[pos] == kBell) {
        ++pos;
        return;
      }
      if (line[pos] == kEscape && pos + 1 < line.size() && line[pos + 1] == '\\') {
        pos += 2;
        return;
      }
      ++pos;
    }
  }
}

// Fills one cell for each decoded character, from column 0. Cells it does not reach keep
// TermCell's defaults, whatever the pen holds.
void parse_line(std::string_view line, int row, Pen& pen, TermScreen& screen) {
  int col = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == kEscape) {
      escape_sequence(line, pos, pen);
      continue;
    }
    if (c == kShiftOut || c == kShiftIn) {
      pen.shifted_out = c == kShiftOut;
      ++pos;
      continue;
    }
    const char32_t ch = decode_utf8(line, pos);
    // Reads on past the last column instead of stopping, because later sequences on this line
    // still change the pen for the next one.
    if (col >= kColumns) continue;
    TermCell& cell = screen.at(row, col++);
    cell.ch = ch;
    cell.fg = pen.fg;
    cell.bg = pen.bg;
    cell.fg_form = pen.fg_form;
    cell.bg_form = pen.bg_form;
    cell.attributes = pen.attributes | (pen.shifted_out ? kAlternateCharset : 0u);
  }
}

}  // namespace

// The low three bits pick the base colour and the bright half adds 8: ANSI 9 is 4 + 8 = 12.
// Numbers outside 0..15 are foreign.
int dos_from_ansi(int ansi) {
  if (ansi < 0 || ansi >= 16) return kForeignColour;
  return kDosFromAnsi[ansi & 7] + (ansi >= kBright ? kBright : 0);
}

// Matches exactly, with no nearest colour: 170, 85, 0 packs to 0xAA5500 and gives 6. Each
// component must be within 0..255, or it would run into its neighbour when packed.
int dos_from_rgb(int r, int g, int b) {
  const std::uint32_t rgb = (static_cast<std::uint32_t>(r) << 16) |
                            (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
  for (std::size_t i = 0; i < kVgaPalette.size(); ++i) {
    if (kVgaPalette[i] == rgb) return static_cast<int>(i);
  }
  return kForeignColour;
}

TermScreen parse_capture(std::string_view capture) {
  TermScreen screen;
  // Declared outside the loop so that the state at one line's end opens the next.
  Pen pen;
  int row = 0;
  std::size_t start = 0;
  while (row < kRows && start < capture.size()) {
    std::size_t end = capture.find('\n', start);
    // The last line may lack its newline; start then goes past the end and the loop stops. Lines
    // after kRows are ignored.
    if (end == std::string_view::npos) end = capture.size();
    parse_line(capture.substr(start, end - start), row, pen, screen);
    ++row;
    start = end + 1;
  }
  return screen;
}

// Colour forms, attributes and cursor visibility are not carried over, so checks on those need the
// TermScreen itself.
golden::Picture to_picture(const TermScreen& screen) {
  golden::Picture picture;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const TermCell& cell = screen.at(row, col);
      picture.at(row, col) = golden::Shown{cell.ch, cell.fg, cell.bg};
    }
  }
  picture.cursor_row = screen.cursor_row;
  picture.cursor_col = screen.cursor_col;
  return picture;
}

std::string render(const TermScreen& screen) { return golden::render(to_picture(screen)); }

// Cuts before the "fg" heading; the + 1 keeps the newline that ends the last text row. A rendering
// without that heading comes back whole.
std::string text_part(const std::string& rendering) {
  const std::size_t colours = rendering.find("\nfg\n");
  if (colours == std::string::npos) return rendering;
  return rendering.substr(0, colours + 1);
}

}  // namespace e2e

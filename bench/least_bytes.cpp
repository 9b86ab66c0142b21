// SPDX-License-Identifier: MIT
// The least bytes found for the title card's whole run on a terminal entry,
// the drawing alone (the first frame's prefix that sets back the scroll
// region and wrap mode left out): a search over the spellings the entry
// allows, each capability the painter may use used or left out, in the
// painter's own order, every candidate fed to the tests' terminal model
// and kept only where the model shows each frame's cells and cursor as the
// program's screen has them. What the program sends is the first
// candidate; the figure is measured, not typed in.
//
//   least_bytes [TERM ...]      (default: the entries of bench/README.md)
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "#3/VYQS.h"
#include "console/console.h"
#include "console/ecma48.h"
#include "console/render.h"
#include "console/terminfo.h"
#include "console/testing.h"
#include "tests/console/ansi_screen.h"
#include "tests/support/card_run.h"

namespace {

using console::Screen;
using console::TerminalTraits;

// Whether the model of a terminal fed `bytes` shows `screen`: each cell's
// glyph, its background, a text cell's colour and blink, and the cursor.
// Where writing the bottom-right cell scrolls, that cell is left as the
// terminal has it.
bool shows(const testterm::AnsiScreen& term, const Screen& screen, const TerminalTraits& traits,
           const console::GlyphTable& glyphs) {
  const bool colours = traits.colours != console::ColourMode::kNone;
  for (int row = 0; row < console::kRows; ++row) {
    for (int col = 0; col < console::kColumns; ++col) {
      if (traits.last_cell_scrolls && row == console::kRows - 1 && col == console::kColumns - 1) {
        continue;
      }
      const console::Cell& want = screen.at(row, col);
      const testterm::TermCell& got = term.at(row, col);
      const bool blank = want.ch == ' ' || want.ch == 0;
      if (got.glyph != glyphs[want.ch]) return false;
      int fg = got.fg;
      if (traits.colours == console::ColourMode::kAnsi8 && got.bold && fg >= 0 && fg < 8) fg += 8;
      if (colours && (got.bg != want.bg || (!blank && fg != want.fg))) return false;
      if (!blank && traits.blink && got.blink != want.blink) return false;
    }
  }
  return term.row() == screen.row() && term.col() == screen.col() && term.complaints().empty();
}

// The capabilities a candidate may leave out, one bit each.
struct Knob {
  const char* name;
  bool TerminalTraits::*trait;
};
constexpr Knob kKnobs[] = {
    {"rep", &TerminalTraits::repeat},       {"ech", &TerminalTraits::erase_chars},
    {"cud/cuu", &TerminalTraits::vertical}, {"nel", &TerminalTraits::next_line},
    {"cuf", &TerminalTraits::forward},      {"bce", &TerminalTraits::bce},
};

struct Found {
  std::size_t bytes = 0;
  std::string left_out;
};

// The first frame's prefix: the scroll region and wrap mode set back.
std::size_t prefix_size(std::string_view frame) {
  std::size_t size = 0;
  for (const std::string_view part : {console::kWholeScreenMargins, console::kAutoWrapOn}) {
    if (frame.substr(size).starts_with(part)) size += part.size();
  }
  return size;
}

// The run's bytes with these traits, or none where the model shows
// something else.
std::optional<std::size_t> run_bytes(const CardRun& run, const TerminalTraits& traits,
                                     const console::GlyphTable& glyphs) {
  console::Renderer renderer(traits, glyphs);
  testterm::AnsiScreen term(console::kRows, console::kColumns, traits.bce);
  std::size_t bytes = 0;
  for (const Screen* screen : {&run.card, &run.after}) {
    const std::string& frame = renderer.frame(*screen, {});
    bytes += frame.size();
    if (screen == &run.card) bytes -= prefix_size(frame);
    if (!traits.cursor_addressing) continue;  // plain lines, no model to hold them to
    term.feed(frame);
    if (!shows(term, *screen, traits, glyphs)) return std::nullopt;
  }
  return bytes + renderer.reset_attributes().size();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> terms(argv + 1, argv + argc);
  if (terms.empty()) {
    terms = {"xterm-256color",        "tmux-256color", "linux", "ansi",
             "rxvt-unicode-256color", "vt100",         "dumb"};
  }
  const console::GlyphTable glyphs = console::make_glyph_table("UTF-8");
  const CardRun run = run_card();
  const std::vector<std::string> dirs = console::terminfo_dirs(
      std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"));
  int status = 0;
  for (const std::string& term : terms) {
    const std::optional<console::Capabilities> caps = console::find_terminal(term, dirs);
    if (!caps) {
      std::printf("%-24s no terminfo entry here\n", term.c_str());
      continue;
    }
    const TerminalTraits entry = console::traits_from_terminfo(caps, console::ColourMode::kAnsi16);
    const std::optional<std::size_t> sent = run_bytes(run, entry, glyphs);
    if (!sent) {
      std::printf("%-24s the program's own frames do not show the card\n", term.c_str());
      status = 1;
      continue;
    }
    Found least{*sent, ""};
    constexpr unsigned kCandidates = 1U << (sizeof kKnobs / sizeof kKnobs[0]);
    int tried = 1;
    for (unsigned mask = 1; mask < kCandidates; ++mask) {
      TerminalTraits traits = entry;
      std::string left_out;
      bool changes = true;
      for (std::size_t k = 0; k < sizeof kKnobs / sizeof kKnobs[0]; ++k) {
        if ((mask >> k & 1U) == 0) continue;
        changes = changes && entry.*kKnobs[k].trait;  // only what the entry has
        traits.*kKnobs[k].trait = false;
        left_out += std::string(left_out.empty() ? "" : ", ") + kKnobs[k].name;
      }
      if (!changes) continue;
      ++tried;
      const std::optional<std::size_t> bytes = run_bytes(run, traits, glyphs);
      if (bytes && *bytes < least.bytes) least = Found{*bytes, left_out};
    }
    std::printf("%-24s sent %5zu, least found %5zu (%d candidates%s%s)\n", term.c_str(), *sent,
                least.bytes, tried, least.left_out.empty() ? "" : "; without ",
                least.left_out.c_str());
  }
  return status;
}

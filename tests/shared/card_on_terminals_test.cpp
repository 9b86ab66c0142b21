// SPDX-License-Identifier: MIT
// The title card's whole run as each kind of terminal receives it, the
// terminal described by its entry in the machine's terminfo database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "#3/VYQS.h"
#include "console/console.h"
#include "console/testing.h"
#include "tests/support/golden.h"
#include "tests/support/card_run.h"
#include "console/render.h"
#include "console/terminfo.h"

namespace {

using console::Screen;

// Every byte the terminal gets: both frames, then the reset at exit; empty
// when the machine has no entry for `term`.
std::string bytes_for(const std::string& term,
                      console::ColourMode wanted = console::ColourMode::kAnsi16) {
  const std::optional<console::Capabilities> caps = console::find_terminal(
      term, console::terminfo_dirs(std::getenv("TERMINFO"), std::getenv("HOME"),
                                   std::getenv("TERMINFO_DIRS")));
  if (!caps) return {};
  console::Renderer renderer(console::traits_from_terminfo(caps, wanted),
                             console::make_glyph_table("UTF-8"));
  const CardRun run = run_card();
  std::string bytes = renderer.frame(run.card, {});
  bytes += renderer.frame(run.after, {});
  bytes += renderer.reset_attributes();
  return bytes;
}

// The parameters of every SGR sequence, in order.
std::vector<int> attribute_params(const std::string& bytes) {
  std::vector<int> params;
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
       it != std::sregex_iterator(); ++it) {
    std::istringstream list((*it)[1].str());
    for (std::string p; std::getline(list, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
  }
  return params;
}

#define BYTES_OR_SKIP(var, ...)                   \
  const std::string var = bytes_for(__VA_ARGS__); \
  if (var.empty()) GTEST_SKIP() << "no terminfo entry for this terminal here"

// The card's whole run costs at most these bytes on each entry, as the
// renderer sends them, the scroll region and wrap mode set back included
// (8 bytes where the entry has both, 3 where it has csr alone);
// bench/cardlet_bytes.sh counts them in a pty, where dumb's line feeds
// gain one more CR.
TEST(CardOnTerminals, TakesAtMostItsBytesOnEachEntry) {
  struct Case {
    const char* term;
    console::ColourMode wanted;
    std::size_t most;
  };
  const Case cases[] = {
      {"xterm-256color", console::ColourMode::kAnsi16, 958},
      {"xterm-256color", console::ColourMode::kTrueColour, 1709},
      {"tmux-256color", console::ColourMode::kAnsi16, 3749},
      {"screen", console::ColourMode::kAnsi16, 3751},
      {"linux", console::ColourMode::kAnsi16, 1147},
      {"ansi", console::ColourMode::kAnsi16, 1397},
      {"rxvt-unicode-256color", console::ColourMode::kAnsi16, 1405},
      {"vt100", console::ColourMode::kAnsi16, 380},
      {"dumb", console::ColourMode::kAnsi16, 739},
  };
  for (const Case& c : cases) {
    const std::string bytes = bytes_for(c.term, c.wanted);
    if (bytes.empty()) continue;  // no entry for it here
    EXPECT_LE(bytes.size(), c.most) << c.term;
  }
}

TEST(CardOnTerminals, Vt100GetsNoColourAttributes) {
  BYTES_OR_SKIP(bytes, "vt100");
  for (int p : attribute_params(bytes)) EXPECT_TRUE(p == 0 || p == 5 || p == 25) << p;
  EXPECT_NE(bytes.find("Vyq's Privacy Servers"), std::string::npos);
}

TEST(CardOnTerminals, LinuxGetsBrightTextAsBold) {
  BYTES_OR_SKIP(bytes, "linux");
  const std::vector<int> params = attribute_params(bytes);
  for (int p : params) EXPECT_FALSE(p >= 90 && p <= 97) << p;
  // The card's dark grey line, the first in a bright colour: bold black,
  // in the SGR that also sets the line's background.
  EXPECT_NE(bytes.find("\x1b[47;1;30m"), std::string::npos);
}

TEST(CardOnTerminals, XtermGetsRunsAsRepeats) {
  BYTES_OR_SKIP(bytes, "xterm-256color");
  // No run long enough for a repeat to be shorter is sent cell by cell
  // (the panels' blanks are erased under the text, no longer written).
  EXPECT_FALSE(std::regex_search(bytes, std::regex("([ -~])\\1{6}")));
  EXPECT_TRUE(std::regex_search(bytes, std::regex("_\x1b\\[19b")));  // the card's rule
}

TEST(CardOnTerminals, DumbGetsTheCardsTextLinesAndNoEscape) {
  BYTES_OR_SKIP(bytes, "dumb");
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  // The golden picture's text rows down to the last with text, trailing
  // blanks dropped, each ending in CR LF.
  std::istringstream golden(golden::read_golden("title_card_pause.txt"));
  std::string line;
  while (std::getline(golden, line) && line != "text") {}
  std::string expected;
  std::string pending;
  for (int row = 0; row < console::kRows && std::getline(golden, line); ++row) {
    line.erase(line.find_last_not_of(' ') + 1);
    pending += line + "\r\n";
    if (!line.empty()) {
      expected += pending;
      pending.clear();
    }
  }
  EXPECT_EQ(bytes, expected);
}

// Cursor addressing of their own, not ECMA-48: the same text lines as on
// dumb, no escape sequence of an ANSI terminal.
TEST(CardOnTerminals, NonAnsiEntriesGetWhatDumbGets) {
  BYTES_OR_SKIP(dumb, "dumb");
  for (const char* term : {"vt52", "adm3a"}) {
    const std::string bytes = bytes_for(term);
    if (bytes.empty()) GTEST_SKIP() << "no terminfo entry for " << term << " (ncurses-term)";
    EXPECT_EQ(bytes, dumb) << term;
  }
}

// Asked for 24-bit colour, an eight-colour entry keeps its eight colours
// and bright text as bold.
TEST(CardOnTerminals, EightColourEntriesGetNoDirectColour) {
  for (const char* term : {"screen", "linux"}) {
    const std::string bytes = bytes_for(term, console::ColourMode::kTrueColour);
    if (bytes.empty()) GTEST_SKIP() << "no terminfo entry for " << term;
    EXPECT_EQ(bytes, bytes_for(term)) << term;
    EXPECT_NE(bytes.find("\x1b[47;1;30m"), std::string::npos) << term;
  }
  BYTES_OR_SKIP(xterm, "xterm-256color", console::ColourMode::kTrueColour);
  EXPECT_NE(xterm.find("48;2;"), std::string::npos);
}

}  // namespace

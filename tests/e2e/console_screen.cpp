// SPDX-License-Identifier: MIT
// A console window's screen as tmux shows it, compared cell by cell with
// an expected picture: the check of the Windows build under wine.
//
//   console_screen EXPECTED CAPTURE ROW COL
//
// EXPECTED is a picture (a golden file, or the Linux build's screen made
// with --picture); CAPTURE is `tmux capture-pane -p -e` of the wine
// console; ROW and COL are tmux's cursor, 0-based. Prints the differences
// and exits 1 when there is any but the known one:
//
//   wine's console host leaves the last background colour it drew on the
//   black cells after it, up to the next colour it draws.
//
// Those cells are counted and listed, never hidden. Cells in wine's
// default colours are its grey on black: it draws the console's colour 7
// on 0 as the terminal's defaults.
//
//   console_screen --picture CAPTURE ROW COL
//
// prints the capture as a picture, for a screen with no golden file.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/capture.h"
#include "tests/support/files.h"

namespace {

constexpr int kGrey = 7;
constexpr int kBlack = 0;
constexpr std::size_t kMostListed = 20;

struct Sections {
  std::string cursor;
  std::vector<std::string> text;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
};

// The picture's sections, each a list of its rows.
Sections split(const std::string& picture) {
  Sections out;
  std::vector<std::string>* section = nullptr;
  std::size_t start = 0;
  while (start < picture.size()) {
    std::size_t end = picture.find('\n', start);
    if (end == std::string::npos) end = picture.size();
    const std::string line = picture.substr(start, end - start);
    start = end + 1;
    if (line.rfind("cursor ", 0) == 0) {
      out.cursor = line;
    } else if (line == "text") {
      section = &out.text;
    } else if (line == "fg") {
      section = &out.fg;
    } else if (line == "bg") {
      section = &out.bg;
    } else if (section != nullptr) {
      section->push_back(line);
    }
  }
  return out;
}

std::string picture_of_capture(const std::string& capture, int row, int col) {
  e2e::TermScreen screen = e2e::parse_capture(capture);
  for (e2e::TermCell& cell : screen.cells) {
    if (cell.fg == e2e::kDefaultColour) cell.fg = kGrey;
    if (cell.bg == e2e::kDefaultColour) cell.bg = kBlack;
  }
  screen.cursor_row = row + 1;
  screen.cursor_col = col + 1;
  return e2e::render(screen);
}

struct Outcome {
  std::vector<std::string> faults;
  std::vector<std::string> slips;
};

void note(std::vector<std::string>& list, const std::string& what) {
  if (list.size() < kMostListed) list.push_back(what);
}

std::string place(std::size_t row, std::size_t col) {
  return "row " + std::to_string(row + 1) + " col " + std::to_string(col + 1);
}

void compare_rows(const char* name, const std::vector<std::string>& want,
                  const std::vector<std::string>& got, Outcome& outcome) {
  if (want != got) {
    for (std::size_t r = 0; r < want.size() || r < got.size(); ++r) {
      const std::string w = r < want.size() ? want[r] : "";
      const std::string g = r < got.size() ? got[r] : "";
      if (w != g)
        note(outcome.faults, std::string(name) + " row " + std::to_string(r + 1) + ": want [" + w +
                                 "] got [" + g + "]");
    }
  }
}

// Background cells, in reading order: a black cell shown in the colour
// wine drew last is the known slip; any other difference is a fault.
std::size_t compare_backgrounds(const std::vector<std::string>& want,
                                const std::vector<std::string>& got, Outcome& outcome) {
  std::size_t slipped = 0;
  char drawn_last = '0';
  for (std::size_t r = 0; r < want.size() && r < got.size(); ++r) {
    for (std::size_t c = 0; c < want[r].size() && c < got[r].size(); ++c) {
      const char w = want[r][c];
      const char g = got[r][c];
      if (w == g) {
        if (w != '0') drawn_last = w;
        continue;
      }
      if (w == '0' && g == drawn_last) {
        ++slipped;
        note(outcome.slips, place(r, c) + ": black shown as " + std::string(1, g));
      } else {
        note(outcome.faults,
             "bg " + place(r, c) + ": want " + std::string(1, w) + " got " + std::string(1, g));
      }
    }
  }
  if (want.size() != got.size()) note(outcome.faults, "bg: the number of rows differs");
  return slipped;
}

int usage() {
  std::fputs(
      "usage: console_screen EXPECTED CAPTURE ROW COL\n"
      "       console_screen --picture CAPTURE ROW COL\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage();
  const std::string first = argv[1];
  const std::optional<std::string> capture = support::read_bytes(argv[2]);
  if (!capture) return usage();
  const std::string shown = picture_of_capture(*capture, std::stoi(argv[3]), std::stoi(argv[4]));
  if (first == "--picture") {
    std::fputs(shown.c_str(), stdout);
    return 0;
  }
  const std::optional<std::string> expected = support::read_bytes(first);
  if (!expected) return usage();
  const Sections want = split(*expected);
  const Sections got = split(shown);
  Outcome outcome;
  if (want.cursor != got.cursor) {
    note(outcome.faults, "want " + want.cursor + ", got " + got.cursor);
  }
  compare_rows("text", want.text, got.text, outcome);
  compare_rows("fg", want.fg, got.fg, outcome);
  const std::size_t slipped = compare_backgrounds(want.bg, got.bg, outcome);
  for (const std::string& slip : outcome.slips) {
    std::printf("known (wine's background slip): %s\n", slip.c_str());
  }
  for (const std::string& fault : outcome.faults) std::printf("differs: %s\n", fault.c_str());
  std::printf("%s: %zu cells of wine's background slip, %zu other differences%s\n",
              outcome.faults.empty() ? "same" : "DIFFERENT", slipped, outcome.faults.size(),
              outcome.faults.size() == kMostListed ? " (or more)" : "");
  return outcome.faults.empty() ? 0 : 1;
}

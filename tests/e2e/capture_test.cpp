// SPDX-License-Identifier: MIT
// Reading tmux's screen dumps back into cells, on captures written out by
// hand in the form tmux 3.3 produces.
#include "tests/e2e/capture.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace {

// A capture of `first` as row 1 and blank rows after it.
std::string capture_of(const std::string& first, const std::string& second = "") {
  std::string out = first + "\n" + second + "\n";
  // Two lines are already written, so this adds 23 and makes kRows newlines in all.
  for (int row = 2; row < kRows; ++row) out += "\n";
  return out;
}

// The table is indexed by ANSI number; its second half is the first plus 8, as the bright bit is
// the same in both orders.
TEST(ColourNumbers, AnsiOrderMapsOntoDosOrder) {
  // black, red, green, yellow, blue, magenta, cyan, white, then bright
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int ansi = 0; ansi < 16; ++ansi) {
    EXPECT_EQ(dos_from_ansi(ansi), expected[ansi]) << "ANSI " << ansi;
  }
}

// Covers all sixteen palette entries, then two near misses that must not be rounded to a
// neighbour.
TEST(ColourNumbers, VgaPaletteGivesDosNumbersAndNothingElseMatches) {
  const struct {
    int rgb;
    int dos;
  } cases[] = {
      {0x000000, 0},
      {0x0000AA, 1},
      {0x00AA00, 2},
      {0x00AAAA, 3},
      {0xAA0000, 4},
      {0xAA00AA, 5},
      {0xAA5500, 6},
      {0xAAAAAA, 7},
      {0x555555, 8},
      {0x5555FF, 9},
      {0x55FF55, 10},
      {0x55FFFF, 11},
      {0xFF5555, 12},
      {0xFF55FF, 13},
      {0xFFFF55, 14},
      {0xFFFFFF, 15},
      // brown is not dark yellow
      {0xAAAA00, kForeignColour},
      {0x010101, kForeignColour},
  };
  for (const auto& c : cases) {
    // Unpacks the table's number into components: 0xAA5500 is passed as 0xAA, 0x55 and 0.
    EXPECT_EQ(dos_from_rgb(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF), c.dos)
        << std::hex << c.rgb;
  }
}

// Foreground and background differ in each case, so a mix-up of the two would show. The table
// includes the semicolon and colon spellings, the colon one with its empty colour-space field, and
// 39 and 49, which must reset the form along with the colour.
TEST(ParseCapture, EachColourFormGivesDosNumbers) {
  const struct {
    const char* sgr;
    int fg;
    int bg;
    ColourForm fg_form;
    ColourForm bg_form;
  } cases[] = {
      {"\x1b[31m\x1b[44m", 4, 1, ColourForm::basic, ColourForm::basic},
      {"\x1b[33m\x1b[46m", 6, 3, ColourForm::basic, ColourForm::basic},
      {"\x1b[91m\x1b[104m", 12, 9, ColourForm::basic, ColourForm::basic},
      {"\x1b[97m\x1b[100m", 15, 8, ColourForm::basic, ColourForm::basic},
      {"\x1b[38;5;3m\x1b[48;5;12m", 6, 9, ColourForm::indexed, ColourForm::indexed},
      {"\x1b[38;5;100m\x1b[48;5;16m", kForeignColour, kForeignColour, ColourForm::indexed,
       ColourForm::indexed},
      {"\x1b[38;2;170;85;0m\x1b[48;2;0;0;170m", 6, 1, ColourForm::rgb, ColourForm::rgb},
      {"\x1b[38:2::255:255:85m\x1b[48:5:4m", 14, 1, ColourForm::rgb, ColourForm::indexed},
      {"\x1b[38;2;1;2;3m\x1b[49m", kForeignColour, kDefaultColour, ColourForm::rgb,
       ColourForm::none},
      {"\x1b[31;42m\x1b[39m", kDefaultColour, 2, ColourForm::none, ColourForm::basic},
  };
  for (const auto& c : cases) {
    // The sequences come before a single X, so cell (0, 0) carries the pen they leave behind.
    const TermScreen screen = parse_capture(capture_of(std::string(c.sgr) + "X"));
    const TermCell& cell = screen.at(0, 0);
    // Names the failing case with its escape characters made printable.
    SCOPED_TRACE(testing::PrintToString(std::string(c.sgr)));
    EXPECT_EQ(cell.ch, U'X');
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.fg_form, c.fg_form);
    EXPECT_EQ(cell.bg_form, c.bg_form);
  }
}

// C is written after 39 and 49 and so takes the default colours from the pen; the cell after it
// and the screen's last cell were never written and have them from TermCell.
TEST(ParseCapture, CellsPastALineEndAndUnsetCellsHaveTheDefaultColour) {
  const TermScreen screen = parse_capture(capture_of("\x1b[37m\x1b[40mAB\x1b[39m\x1b[49mC"));
  EXPECT_EQ(screen.at(0, 1).fg, 7);
  EXPECT_EQ(screen.at(0, 1).bg, 0);
  EXPECT_EQ(screen.at(0, 2).ch, U'C');
  EXPECT_EQ(screen.at(0, 2).fg, kDefaultColour);
  EXPECT_EQ(screen.at(0, 2).bg, kDefaultColour);
  EXPECT_EQ(screen.at(0, 3).ch, U' ');
  EXPECT_EQ(screen.at(0, 3).bg, kDefaultColour);
  EXPECT_EQ(screen.at(24, 79).bg, kDefaultColour);
}

// B has no sequence of its own on the second line, so its magenta on white can only come from the
// first. The "0;5" before C must clear both colours and then set blink, in that order.
TEST(ParseCapture, AttributesCarryOverToTheNextLine) {
  // tmux writes only what changes, also across the end of a line.
  const TermScreen screen = parse_capture(capture_of("\x1b[35m\x1b[47mA", "B\x1b[0;5mC"));
  EXPECT_EQ(screen.at(1, 0).ch, U'B');
  EXPECT_EQ(screen.at(1, 0).fg, 5);
  EXPECT_EQ(screen.at(1, 0).bg, 7);
  EXPECT_EQ(screen.at(1, 1).fg, kDefaultColour);
  EXPECT_EQ(screen.at(1, 1).bg, kDefaultColour);
  EXPECT_EQ(screen.at(1, 1).attributes, kBlink);
}

// Each letter tests one step: A is bold, B follows a reset, C is reversed, and D has "0;4:3",
// where the reset must drop the reverse before the styled underline is set. The q stands between
// shift out and shift in, so E must be free of the line-drawing bit.
TEST(ParseCapture, AttributesOtherThanColourAreKept) {
  const TermScreen screen =
      parse_capture(capture_of("\x1b[1m\x1b[31mA\x1b[0m\x1b[31m\x1b[49mB\x1b[7mC\x1b[0;4:3mD"
                               "\x1b[0m\x0eq\x0f"
                               "E"));
  EXPECT_EQ(screen.at(0, 0).attributes, kBold);
  EXPECT_EQ(screen.at(0, 0).fg, 4);
  EXPECT_EQ(screen.at(0, 1).attributes, 0u);
  EXPECT_EQ(screen.at(0, 1).fg, 4);
  EXPECT_EQ(screen.at(0, 2).attributes, kReverse);
  EXPECT_EQ(screen.at(0, 3).attributes, kUnderline);
  EXPECT_EQ(screen.at(0, 4).attributes, kAlternateCharset);
  EXPECT_EQ(screen.at(0, 5).attributes, 0u);
}

// Characters of two, three, three and one bytes must land in four adjacent columns. The first, D0
// 96, decodes as 0x10 shifted left by 6, plus 0x16, which is U+0416.
TEST(ParseCapture, Utf8TextFillsOneCellPerCharacter) {
  const TermScreen screen = parse_capture(capture_of("\xd0\x96\xe2\x95\x90\xe2\x95\x91!"));
  EXPECT_EQ(screen.at(0, 0).ch, U'Ж');
  EXPECT_EQ(screen.at(0, 1).ch, U'═');
  EXPECT_EQ(screen.at(0, 2).ch, U'║');
  EXPECT_EQ(screen.at(0, 3).ch, U'!');
}

// Covers both ends of a hyperlink sequence, ESC backslash and BEL, and a control sequence that is
// not SGR. If any of their bytes leaked out as text, A or B would be in another column.
TEST(ParseCapture, HyperlinksAndOtherSequencesTakeNoCell) {
  const TermScreen screen =
      parse_capture(capture_of("\x1b]8;;http://x\x1b\\A\x1b]8;;\x07\x1b[2KB"));
  EXPECT_EQ(screen.at(0, 0).ch, U'A');
  EXPECT_EQ(screen.at(0, 1).ch, U'B');
}

// The 81st character must not wrap into the next row either, hence the look at (1, 0).
TEST(ParseCapture, TextPastTheLastColumnIsDropped) {
  const TermScreen screen = parse_capture(capture_of(std::string(kColumns, 'a') + "b"));
  EXPECT_EQ(screen.at(0, kColumns - 1).ch, U'a');
  EXPECT_EQ(screen.at(1, 0).ch, U' ');
}

TEST(Render, DefaultColoursShowAsQuestionMarks) {
  TermScreen screen = parse_capture(capture_of("\x1b[34m\x1b[47mA\x1b[49mB "));
  // The capture holds no cursor, so it is set by hand, 1-based as the picture prints it.
  screen.cursor_row = 2;
  screen.cursor_col = 3;
  const std::string picture = render(screen);
  EXPECT_EQ(picture.substr(0, picture.find('\n')), "cursor 2 3");
  // The heading with its two newlines is four characters long, so this lands on the first cell of
  // the first row.
  const std::size_t fg = picture.find("\nfg\n") + 4;
  // The third cell is a written space that still has the pen's blue, yet it shows a dot like the
  // unwritten one after it: the foreground of a blank is not told apart.
  EXPECT_EQ(picture.substr(fg, 4), "11..");
  const std::size_t bg = picture.find("\nbg\n") + 4;
  // Only A was written on white; B and the space come after 49, and the fourth cell was never
  // written.
  EXPECT_EQ(picture.substr(bg, 4), "7???");
  // The last 81 characters are the blank bottom row and its newline, which shows that text_part
  // cuts after the text and keeps its last line whole.
  EXPECT_EQ(text_part(picture).substr(text_part(picture).size() - 81), std::string(80, ' ') + "\n");
}

}  // namespace
}  // namespace e2e

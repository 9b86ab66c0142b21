// SPDX-License-Identifier: MIT
#include "console/screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace console {
namespace {

// Drives a Screen through its writing, colour and clearing calls, then checks the cells, cursor
// and colours it reports. Two tables cover cursor movement and colour arguments; separate tests
// cover wrapping, scrolling, clearing and how stdout_put differs from console_write. Each test
// builds its own Screen, so they all begin blank, in 7 on 0, with the cursor at row 0, column 0.
// Expected positions count from zero and are written out for 25 rows of 80 columns.
void write(Screen& screen, const std::string& text) { screen.console_write(text); }

// Colours are ignored. The result is kColumns long, trailing blanks included, so a caller compares
// it with a padded string or cuts it with substr first.
std::string row_text(const Screen& screen, int row) {
  std::string text;
  for (int col = 0; col < kColumns; ++col) text += static_cast<char>(screen.at(row, col).ch);
  return text;
}

TEST(ScreenStart, IsBlankInTheStartUpColours) {
  Screen screen;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      EXPECT_EQ(screen.at(row, col), (Cell{' ', 7, 0, false}));
    }
  }
  EXPECT_EQ(screen.colours(), (Colours{7, 0, false}));
  EXPECT_EQ(screen.row(), 0);
  EXPECT_EQ(screen.col(), 0);
}

struct CursorCase {
  const char* name;
  int start_row;  // rows moved down with "\n" before the text
  std::string text;
  int row, col;  // cursor afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class ScreenCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(ScreenCursor, MovesAsTheConsoleDoes) {
  const CursorCase& c = GetParam();
  Screen screen;
  // Line feeds keep the column, so the text starts at column 0 of start_row.
  screen.console_write(std::string(static_cast<std::size_t>(c.start_row), '\n'));
  write(screen, c.text);
  EXPECT_EQ(screen.row(), c.row);
  EXPECT_EQ(screen.col(), c.col);
}

// The wrap happens as the 80th character is written, not when the 81st arrives. So 80 characters
// end at row 1, column 0, and a "\r\n" after them moves on to row 2 with row 1 left empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenCursor,
    ::testing::Values(CursorCase{"OneColumnPerCharacter", 0, "abc", 0, 3},
                      CursorCase{"ReturnGoesToColumnOne", 0, "abc\r", 0, 0},
                      CursorCase{"LineFeedKeepsTheColumn", 0, "abc\n", 1, 3},
                      CursorCase{"WrapsRightAfterTheLastColumn", 0, std::string(80, 'x'), 1, 0},
                      CursorCase{"EightyAndALineEndLeaveAnEmptyRow", 0,
                                 std::string(80, 'x') + "\r\n", 2, 0},
                      CursorCase{"EightyOneWrapOne", 0, std::string(81, 'x'), 1, 1},
                      CursorCase{"LineFeedOnTheLastRowStays", 24, "ab\n", 24, 2},
                      CursorCase{"WrapOnTheLastRowStays", 24, std::string(80, 'x'), 24, 0},
                      CursorCase{"ManyLineFeedsStopAtTheBottom", 0, std::string(40, '\n'), 24, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenWrap, TheEightyFirstCharacterStartsTheNextRow) {
  Screen screen;
  write(screen, std::string(80, 'x') + "y");
  EXPECT_EQ(row_text(screen, 0), std::string(80, 'x'));
  EXPECT_EQ(screen.at(1, 0).ch, 'y');
}

TEST(ScreenWrap, EightyAndALineEndLeaveTheNextRowEmpty) {
  Screen screen;
  write(screen, std::string(80, 'x') + "\r\nz");
  EXPECT_EQ(row_text(screen, 1), std::string(80, ' '));
  EXPECT_EQ(screen.at(2, 0).ch, 'z');
}

TEST(ScreenScroll, TheNewBottomRowIsBlankInTheCurrentColours) {
  Screen screen;
  write(screen, "top\r\nsecond");
  // From row 1, 23 line feeds reach row 24, the last one, without scrolling yet.
  screen.console_write(std::string(23, '\n'));
  // The cursor still stands at column 6, after "second", so the return is needed to start at
  // column 0.
  write(screen, "\rbottom");
  // 14 | 128 asks for colour 14 with blink on.
  screen.set_textcolor(14 | 128);
  screen.set_textbackground(2);
  // The only scroll of this test: "second" moves from row 1 to row 0 and "bottom" from row 24 to
  // row 23.
  screen.console_write("\n");
  EXPECT_EQ(row_text(screen, 0).substr(0, 6), "second");
  EXPECT_EQ(row_text(screen, 23).substr(0, 6), "bottom");
  for (int col = 0; col < kColumns; ++col) {
    EXPECT_EQ(screen.at(24, col), (Cell{' ', 14, 2, true})) << col;
  }
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.col(), 6);
}

TEST(ScreenScroll, AWrapOnTheLastRowScrollsToo) {
  Screen screen;
  screen.console_write(std::string(24, '\n'));
  // The 80 characters fill row 24 and scroll it up to row 23 at once, so the "y" finds an empty
  // bottom row.
  write(screen, std::string(80, 'x') + "y");
  EXPECT_EQ(row_text(screen, 23), std::string(80, 'x'));
  EXPECT_EQ(row_text(screen, 24), "y" + std::string(79, ' '));
}

TEST(ScreenClear, FillsInTheCurrentColoursAndGoesHome) {
  Screen screen;
  write(screen, "some text\r\nmore");
  screen.set_textcolor(12);
  screen.set_textbackground(5);
  screen.clear();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      // ASSERT stops at the first wrong cell, where EXPECT could report every cell of the screen.
      ASSERT_EQ(screen.at(row, col), (Cell{' ', 12, 5, false}));
    }
  }
  EXPECT_EQ(screen.row(), 0);
  EXPECT_EQ(screen.col(), 0);
  EXPECT_EQ(screen.colours(), (Colours{12, 5, false}));
}

struct ColourCase {
  bool text;  // textcolor, else textbackground
  int argument;
  Colours after;  // starting from 7 on 0
};

void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << (c.text ? "textcolor(" : "textbackground(") << c.argument << ")";
}

class ScreenColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ScreenColours, KeepOnlyTheBitsThatShow) {
  const ColourCase& c = GetParam();
  Screen screen;
  if (c.text) {
    screen.set_textcolor(c.argument);
  } else {
    screen.set_textbackground(c.argument);
  }
  EXPECT_EQ(screen.colours(), c.after);
  // Writing a cell shows that the reduced colours are also the ones stored in it.
  screen.console_write("a");
  EXPECT_EQ(screen.at(0, 0), (Cell{'a', c.after.fg, c.after.bg, c.after.blink}));
}

// A text argument keeps its low four bits as colour and 128 as blink: 255 gives 15 blinking, 127
// gives 15 steady. A background keeps three bits and never sets blink: 14 gives 6, and 137 gives
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenColours,
    ::testing::Values(ColourCase{true, 0, {0, 0, false}}, ColourCase{true, 15, {15, 0, false}},
                      ColourCase{true, 16, {0, 0, false}}, ColourCase{true, 128 + 4, {4, 0, true}},
                      ColourCase{true, 255, {15, 0, true}}, ColourCase{true, 127, {15, 0, false}},
                      ColourCase{false, 7, {7, 7, false}}, ColourCase{false, 8, {7, 0, false}},
                      ColourCase{false, 14, {7, 6, false}}, ColourCase{false, 15, {7, 7, false}},
                      ColourCase{false, 128 + 9, {7, 1, false}}),
    [](const auto& info) {
      // Test names must be unique, and 15 occurs for both kinds, so the prefix tells them apart.
      return std::string(info.param.text ? "Text" : "Background") +
             std::to_string(info.param.argument);
    });

TEST(ScreenColours, BackgroundLeavesTextColourAndBlink) {
  Screen screen;
  screen.set_textcolor(9 | 128);
  screen.set_textbackground(3);
  EXPECT_EQ(screen.colours(), (Colours{9, 3, true}));
  // A text colour without 128 switches blink off again; the background stays at 3.
  screen.set_textcolor(2);
  EXPECT_EQ(screen.colours(), (Colours{2, 3, false}));
}

TEST(ScreenStdout, ChangesOnlyTheCharacter) {
  Screen screen;
  screen.set_textcolor(14);
  screen.set_textbackground(4);
  screen.console_write("a");
  // The current colours now differ from those of the cell already written, which shows whether
  // stdout_put uses them.
  screen.set_textcolor(1);
  screen.set_textbackground(2);
  screen.console_write("\r");
  screen.stdout_put('b');
  screen.stdout_put('c');
  EXPECT_EQ(screen.at(0, 0), (Cell{'b', 14, 4, false}));
  // This cell was never written before, so it keeps the start-up 7 on 0, not the current 1 on 2.
  EXPECT_EQ(screen.at(0, 1), (Cell{'c', 7, 0, false}));
  EXPECT_EQ(screen.col(), 2);
}

TEST(ScreenStdout, WrapsAndScrollsLikeConsoleWrites) {
  Screen screen;
  for (int i = 0; i < 24; ++i) screen.stdout_put('\n');
  screen.set_textbackground(3);
  // 80 characters fill row 24 and scroll it to row 23; the 81st lands at column 0 of the new row.
  for (int i = 0; i < 81; ++i) screen.stdout_put('s');
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.col(), 1);
  EXPECT_EQ(screen.at(23, 0), (Cell{'s', 7, 0, false}));
  // The new bottom row is blank in the current colours; the 's' written
  // there keeps them.
  EXPECT_EQ(screen.at(24, 0), (Cell{'s', 7, 3, false}));
  EXPECT_EQ(screen.at(24, 1), (Cell{' ', 7, 3, false}));
}

}  // namespace
}  // namespace console

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "#3/PRNBRDR.h"
#include "gridlet/messages.h"
#include "tests/support/golden.h"
#include "tests/support/recording_console.h"

namespace {

using console::screen;

constexpr unsigned char kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC,
                        kHorizontal = 0xCD, kVertical = 0xBA;

// Messages of each length the table needs, Gridlet's own.
const std::string kDataFile = gridlet::message::kDataOpenFailed;
const std::string kResultFile = gridlet::message::kResultOpenFailed;
const std::string kSuccess = gridlet::message::kDone;

struct Box {
  std::string message;
  int u;
  int first_column;  // 1-based, the box's left edge
  int last_column;   // 1-based, the box's right edge
};

class FramedMessage : public ::testing::TestWithParam<Box> {};

// Place the cursor at column 1 of `row` (0-based) the way a program would.
void move_to_row(int row) {
  for (int r = 0; r < row; ++r) console::printf("\n");
}

TEST_P(FramedMessage, DrawsTheBoxAtItsColumnsInItsColours) {
  const Box& box = GetParam();
  RecordingConsole rec;
  console::textbackground(2);  // any background: the box must keep it
  console::clrscr();
  constexpr int kTop = 5;
  move_to_row(kTop);
  prnborder(box.message.c_str(), box.u);

  const int length = static_cast<int>(box.message.size());
  const int k = box.first_column - 1;
  ASSERT_EQ(box.last_column - box.first_column + 1, length + 4);
  for (int line = 0; line < 3; ++line) {
    const int row = kTop + line;
    for (int col = 0; col < console::kColumns; ++col) {
      const console::Cell& cell = screen().at(row, col);
      SCOPED_TRACE("line " + std::to_string(line) + " column " + std::to_string(col + 1));
      EXPECT_EQ(cell.bg, 2);
      if (col < k) {
        EXPECT_EQ(cell, (console::Cell{' ', static_cast<std::uint8_t>(box.u & 15), 2,
                                       (box.u & 128) != 0}));
      } else if (col > k + length + 3) {
        EXPECT_EQ(cell, (console::Cell{' ', 7, 2, false}));  // untouched by the box
      } else if (col == k || col == k + length + 3) {
        const unsigned char corner[3][2] = {
            {kTopLeft, kTopRight}, {kVertical, kVertical}, {kBottomLeft, kBottomRight}};
        EXPECT_EQ(cell.ch, corner[line][col == k ? 0 : 1]);
        EXPECT_EQ(cell.fg, box.u & 15);
      } else if (line == 1) {
        const bool padding = col == k + 1 || col == k + length + 2;
        EXPECT_EQ(cell.ch, padding ? ' ' : static_cast<unsigned char>(box.message[col - k - 2]));
        EXPECT_EQ(cell.fg, 7);
      } else {
        EXPECT_EQ(cell.ch, kHorizontal);
        EXPECT_EQ(cell.fg, box.u & 15);
      }
    }
  }
  EXPECT_EQ(screen().row(), kTop + 3);
  EXPECT_EQ(screen().col(), 0);
  EXPECT_EQ(screen().colours(), (console::Colours{7, 2, false}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, FramedMessage,
                         ::testing::Values(Box{"", 4, 38, 41},                   // L = 0, k = 37
                                           Box{kDataFile, 4, 16, 64},            // L = 45
                                           Box{kResultFile, 4, 13, 66},          // L = 50
                                           Box{kSuccess, 2, 12, 68},             // L = 53
                                           Box{std::string(74, 'x'), 4, 1, 78},  // k = 0
                                           Box{std::string(75, 'y'), 2, 1, 79},  // k = 0, widest
                                           Box{"same colour", 7, 33, 47},        // u = 7
                                           Box{"blink bit", 128 + 4, 34,
                                               46}));  // colour & 15 shows

TEST(FramedMessageScroll, ABoxFromTheLastRowsScrollsTheScreenUp) {
  RecordingConsole rec;
  console::clrscr();
  console::cprintf("marker");
  move_to_row(console::kRows - 2);  // row 24 of 25
  prnborder(kDataFile.c_str(), 4);
  // The box ends on rows 22 to 24, the cursor on row 25.
  EXPECT_EQ(screen().at(21, 15).ch, kTopLeft);
  EXPECT_EQ(screen().at(22, 15).ch, kVertical);
  EXPECT_EQ(screen().at(23, 15).ch, kBottomLeft);
  EXPECT_EQ(screen().row(), console::kRows - 1);
  EXPECT_EQ(screen().col(), 0);
  // Two rows scrolled away: the marker on row 1 is gone. The row that came
  // in under the box is blank in the colours current when it scrolled in.
  for (int col = 0; col < console::kColumns; ++col) {
    EXPECT_EQ(screen().at(0, col).ch, ' ');
    EXPECT_EQ(screen().at(24, col), (console::Cell{' ', 4, 0, false}));
  }
}

TEST(FramedMessageAfter, ANextConsoleWriteIsLightGrey) {
  RecordingConsole rec;
  prnborder("message", 2);
  console::cprintf("after");
  EXPECT_EQ(screen().at(3, 0), (console::Cell{'a', 7, 0, false}));
}

TEST(FramedMessageRedirected, EndsWithACarriageReturnOnStandardOutput) {
  RecordingConsole rec(false);
  prnborder("message", 4);
  EXPECT_EQ(rec.redirected, "\r");
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().col(), 0);
}

}  // namespace

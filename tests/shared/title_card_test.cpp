// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "#3/VYQS.h"
#include "tests/support/golden.h"
#include "tests/support/recording_console.h"

namespace {

using console::screen;

// The colours expected in cells that the card leaves untouched: light grey on black.
constexpr int kStartupFg = 7;
constexpr int kStartupBg = 0;

// Band shown for each card row, and the card's first screen row (0-based)
// for each way standard output can go.
constexpr int kBands[16] = {6, 5, 4, 3, 2, 1, 6, 5, 4, 3, 2, 1, 6, 5, 4, 3};

// The two layouts differ by four rows and one column because vyqs() sends four line ends and
// sixteen spaces, one per card row, to standard output. On the console they push the card down to
// row 4 and right to column 1; redirected, they never reach the screen and the card starts at 0,
// 0.
struct Layout {
  const char* name;
  bool stdout_is_console;
  int first_row;     // 0-based screen row of card row 0
  int first_column;  // 0-based column of the left band
  const char* golden_pause;
};

class TitleCard : public ::testing::TestWithParam<Layout> {};

TEST_P(TitleCard, PausesOnceForThreeSecondsOnTheDrawnCard) {
  const Layout& layout = GetParam();
  RecordingConsole rec(layout.stdout_is_console);
  vyqs();
  // ASSERT rather than EXPECT: without exactly one pause, the test must stop before it indexes
  // pictures_at_pause.
  ASSERT_EQ(rec.pauses, std::vector<unsigned>{3});
  EXPECT_TRUE(golden::matches_golden(layout.golden_pause, rec.pictures_at_pause[0]))
      << "see " << layout.golden_pause << ".actual in the build tree";
}

TEST_P(TitleCard, EndsOnABlankScreenInWhiteOnBlack) {
  RecordingConsole rec(GetParam().stdout_is_console);
  vyqs();
  EXPECT_TRUE(golden::matches_golden("title_card_after.txt", golden::render(screen())));
  EXPECT_EQ(screen().colours(), (console::Colours{15, 0, false}));
}

// The card re-derived from its row layout, cell by cell, as a check on the
// golden pictures themselves.
TEST_P(TitleCard, RowsFollowTheBandLayout) {
  const Layout& layout = GetParam();
  // Copied inside the pause, since by the time vyqs() returns the screen has been cleared again.
  console::Screen during;
  console::Detached setup;
  setup.stdout_is_console = layout.stdout_is_console;
  setup.stdout_sink = [](const std::string&) {};
  setup.pause = [&](unsigned) { during = screen(); };
  console::detach_for_test(setup);
  vyqs();

  for (int i = 0; i < 16; ++i) {
    const int row = layout.first_row + i;
    auto bg = [&](int col) { return during.at(row, col).bg; };
    const int c0 = layout.first_column;
    // Only on the console is column 0 outside the card; redirected, it is already the left band's
    // first column.
    if (layout.stdout_is_console) {
      EXPECT_EQ(bg(0), kStartupBg) << "row " << i;
      EXPECT_EQ(during.at(row, 0).ch, ' ');
    }
    // Band, panel and band are 24, 28 and 24 columns wide, 76 in all. On the console that is
    // columns 1-24, 25-52 and 53-76, which leaves 77-79 at the startup colours.
    for (int col = c0; col < c0 + 24; ++col) EXPECT_EQ(bg(col), kBands[i]) << i << "," << col;
    for (int col = c0 + 24; col < c0 + 52; ++col) EXPECT_EQ(bg(col), 7) << i << "," << col;
    // The text colour is the row's own number, so row 7 comes out as colour 7 on the panel's
    // background 7.
    for (int col = c0 + 28; col < c0 + 49; ++col) EXPECT_EQ(during.at(row, col).fg, i);
    for (int col = c0 + 52; col < c0 + 76; ++col) EXPECT_EQ(bg(col), kBands[i]) << i << "," << col;
    for (int col = c0 + 76; col < console::kColumns; ++col) {
      EXPECT_EQ(bg(col), kStartupBg);
      EXPECT_EQ(during.at(row, col).fg, kStartupFg);
    }
  }
  // Rows above and below the card must still equal a default cell: 0-3 and 20-24 on the console,
  // 16-24 when redirected.
  for (int row = 0; row < console::kRows; ++row) {
    if (row >= layout.first_row && row < layout.first_row + 16) continue;
    for (int col = 0; col < console::kColumns; ++col) {
      EXPECT_EQ(during.at(row, col), console::Cell{}) << row << "," << col;
    }
  }
  EXPECT_EQ(during.row(), layout.first_row + 16);
  EXPECT_EQ(during.col(), 0);
}

// The lambda turns each layout's name into the test's suffix, so names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    StandardOutput, TitleCard,
    ::testing::Values(Layout{"OnTheConsole", true, 4, 1, "title_card_pause.txt"},
                      Layout{"Redirected", false, 0, 0, "title_card_pause_redirected.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleCardRedirected, SendsOnlyFourLineEndsAndSixteenSpaces) {
  RecordingConsole rec(false);
  vyqs();
  EXPECT_EQ(rec.redirected, "\r\n\r\n\r\n\r\n" + std::string(16, ' '));
}

TEST(TitleCardOnTheConsole, InvisibleRowStillHoldsItsText) {
  RecordingConsole rec;
  vyqs();
  // Row 7 is light grey on light grey: written, but not to be seen.
  const std::string picture = rec.pictures_at_pause.at(0);
  EXPECT_NE(picture.find("В разработке"), std::string::npos);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The two channels, console writes and standard output, as the programs
// see them through a detached console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing.h"
#include "console/redirected.h"

namespace console {
namespace {

// Checks console writes and standard output through a console detached onto test callbacks.
// Building a Recorder does the detaching, so it comes first in a test; drawn text is then read
// back through screen(), while redirected bytes and pauses collect in the Recorder. The buffer
// tests at the end need no console: they drive RedirectedStdout directly with a Chunks as its
// sink.
struct Recorder {
  std::string redirected;
  std::vector<std::string> chunks;
  std::vector<unsigned> pauses;
  std::vector<Cell> cell_at_pause;

  explicit Recorder(bool stdout_is_console) {
    Detached setup;
    setup.stdout_is_console = stdout_is_console;
    // The callbacks hold `this`, so the Recorder must stay in place and alive while the console
    // may still call them.
    setup.stdout_sink = [this](const std::string& bytes) {
      redirected += bytes;
      chunks.push_back(bytes);
    };
    setup.pause = [this](unsigned seconds) {
      pauses.push_back(seconds);
      // The cell is copied at the moment of the pause, which shows whether the drawing came before
      // it.
      cell_at_pause.push_back(screen().at(0, 0));
    };
    detach_for_test(setup);
  }
};

// Reads `count` cells of one row as text; the caller keeps from + count within the row.
std::string row_text(int row, int from, int count) {
  std::string text;
  for (int col = from; col < from + count; ++col)
    text += static_cast<char>(screen().at(row, col).ch);
  return text;
}

TEST(Channels, AFreshConsoleIsBlankInTheStartUpColours) {
  Recorder rec(true);
  cprintf("dirty");
  // Detaching a second time must discard the text left by the first.
  Recorder again(true);
  EXPECT_EQ(screen().at(0, 0), (Cell{' ', 7, 0, false}));
  EXPECT_EQ(screen().colours(), (Colours{7, 0, false}));
  EXPECT_EQ(screen().col(), 0);
}

TEST(Channels, ConsoleWritesFormatAndDrawInTheCurrentColours) {
  Recorder rec(true);
  textcolor(14);
  textbackground(1);
  cprintf("%d-%s%c", 42, "x", '!');
  EXPECT_EQ(row_text(0, 0, 5), "42-x!");
  EXPECT_EQ(screen().at(0, 4), (Cell{'!', 14, 1, false}));
  EXPECT_EQ(screen().col(), 5);
}

TEST(Channels, LongConsoleWritesArriveWhole) {
  Recorder rec(true);
  // 301 characters on 80 columns fill three rows and 61 cells of the fourth, so the bar lands at
  // row 3, column 60, and the cursor at 61.
  const std::string long_text(300, 'q');
  cprintf("%s|", long_text.c_str());
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().col(), 61);
  EXPECT_EQ(screen().at(3, 60).ch, '|');
}

// Formats that convert nothing but strings are written without the C
// library's formatting: the very text it would make, on both channels.
TEST(Channels, StringFormatsWriteWhatTheCLibraryWould) {
  struct Case {
    const char* format;
    const char* first;
    const char* second;
  };
  const std::string long_text(200, 'q');
  // Covers empty pieces, doubled percent signs next to a conversion, and a text longer than a row.
  // Formats with fewer than two conversions ignore the spare arguments.
  const Case cases[] = {
      {"", "x", "y"},          {"plain\r", "x", "y"}, {"%s", "piece", ""},
      {" %s ", "message", ""}, {"%s%s", "ab", "cd"},  {"100%% %s", "on", ""},
      {"%%s%s", "x", ""},      {"a%sb%sc", "", "-"},  {"%s|", long_text.c_str(), ""},
  };
  for (const Case& c : cases) {
    // Room enough for the longest case, 200 characters, the bar and the terminating null.
    char want[256];
    std::snprintf(want, sizeof want, c.format, c.first, c.second);
    Recorder redirected(false);
    printf(c.format, c.first, c.second);
    EXPECT_EQ(redirected.redirected, want) << c.format;
    Recorder formatted(true);
    cprintf(c.format, c.first, c.second);
    // A copy, because the next Recorder starts a fresh console and the comparison needs both
    // pictures.
    const Screen drawn = screen();
    Recorder put(true);
    cputs(want);
    EXPECT_EQ(drawn.cells(), screen().cells()) << c.format;
    EXPECT_EQ(drawn.col(), screen().col()) << c.format;
  }
}

TEST(Channels, PutsWritesPercentSignsAsTheyStand) {
  Recorder rec(true);
  // The text holds conversions but has no arguments, so treating it as a format would read values
  // that were never passed.
  cputs("100%d %s");
  EXPECT_EQ(row_text(0, 0, 8), "100%d %s");
}

TEST(Channels, ClearUsesTheCurrentColours) {
  Recorder rec(true);
  cprintf("x");
  textbackground(2);
  clrscr();
  // The far corner of the 25 by 80 screen shows that the clear reached the last cell.
  EXPECT_EQ(screen().at(24, 79), (Cell{' ', 7, 2, false}));
  EXPECT_EQ(screen().col(), 0);
}

TEST(StdoutOnTheConsole, LandsAtTheSharedCursorInCallOrder) {
  Recorder rec(true);
  textbackground(2);
  clrscr();
  textcolor(14);
  textbackground(4);
  cprintf("ab");
  printf("c%d", 4);
  cprintf("e");
  EXPECT_EQ(row_text(0, 0, 5), "abc4e");
  EXPECT_EQ(screen().at(0, 1), (Cell{'b', 14, 4, false}));
  // Standard output takes no colour: the cells keep the clear's.
  EXPECT_EQ(screen().at(0, 2), (Cell{'c', 7, 2, false}));
  EXPECT_EQ(screen().at(0, 3), (Cell{'4', 7, 2, false}));
  // The colours set before the printf still hold for the next console write.
  EXPECT_EQ(screen().at(0, 4), (Cell{'e', 14, 4, false}));
  EXPECT_TRUE(rec.redirected.empty());
}

TEST(StdoutOnTheConsole, ALineFeedGoesToTheStartOfTheNextRow) {
  Recorder rec(true);
  cprintf("xy");
  printf("\n\n");
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().col(), 0);
  // Unlike printf, a console write's line feed keeps the column: from row 2, "xy" ends at column 2
  // and the feed leads to row 3, column 2.
  cprintf("xy\n");
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().col(), 2);
}

TEST(StdoutRedirected, LeavesInTextModeAndMovesNoCursor) {
  Recorder rec(false);
  cprintf("ab");
  printf("one\ntwo %d\n", 2);
  // Text mode adds a carriage return before every line feed, even one that already has it, hence
  // the doubled \r in the expected bytes.
  printf("%s", "\r\n");
  cprintf("c");
  EXPECT_EQ(rec.redirected, "one\r\ntwo 2\r\n\r\r\n");
  EXPECT_EQ(row_text(0, 0, 4), "abc ");
  EXPECT_EQ(screen().row(), 0);
  // Only the three characters written by cprintf moved the cursor.
  EXPECT_EQ(screen().col(), 3);
}

TEST(StdoutRedirected, EachWriteReachesTheTestAtOnce) {
  Recorder rec(false);
  printf("a");
  printf("b\n");
  // Two chunks rather than one joined "ab" show that nothing is held back between calls.
  EXPECT_EQ(rec.chunks, (std::vector<std::string>{"a", "b\r\n"}));
}

TEST(Pause, HandsTheSecondsToTheTestWithTheScreenAsDrawn) {
  Recorder rec(true);
  cprintf("p");
  sleep(3);
  // A pause of zero seconds is still handed over, not skipped.
  sleep(0);
  EXPECT_EQ(rec.pauses, (std::vector<unsigned>{3, 0}));
  EXPECT_EQ(rec.cell_at_pause.at(0).ch, 'p');
}

// ---- The 512-byte buffer of a redirected standard output -----------------

struct Chunks {
  std::vector<std::string> seen;
  RedirectedStdout::Sink sink() {
    // The sink refers to this Chunks, which must therefore outlive the RedirectedStdout it is
    // given to; the tests declare it first.
    return [this](const std::string& bytes) { seen.push_back(bytes); };
  }
};

TEST(RedirectedBuffer, WritesWholeBlocksThenTheRestOnFlush) {
  Chunks chunks;
  RedirectedStdout out(chunks.sink(), kStdoutBufferSize);
  // 1000 bytes make one full block of 512 at once; the remaining 488 wait for the flush.
  out.write(std::string(1000, 'a'));
  ASSERT_EQ(chunks.seen.size(), 1u);
  EXPECT_EQ(chunks.seen[0], std::string(512, 'a'));
  out.flush();
  ASSERT_EQ(chunks.seen.size(), 2u);
  EXPECT_EQ(chunks.seen[1], std::string(488, 'a'));
  // With nothing left in the buffer, a flush must not hand over an empty chunk.
  out.flush();
  EXPECT_EQ(chunks.seen.size(), 2u);
}

TEST(RedirectedBuffer, ALineEndMayStraddleTwoBlocks) {
  Chunks chunks;
  RedirectedStdout out(chunks.sink(), kStdoutBufferSize);
  // The line feed becomes two bytes, and 511 + 1 puts the \r last in the first block and the \n
  // first in the next.
  out.write(std::string(511, 'a') + "\nb");
  out.flush();
  ASSERT_EQ(chunks.seen.size(), 2u);
  EXPECT_EQ(chunks.seen[0], std::string(511, 'a') + "\r");
  EXPECT_EQ(chunks.seen[1], "\nb");
}

TEST(RedirectedBuffer, WithoutCapacityHandsEachWriteOver) {
  Chunks chunks;
  RedirectedStdout out(chunks.sink(), 0);
  out.write("x\n");
  // An empty write produces no chunk, so only two are expected from three calls.
  out.write("");
  out.write("y");
  EXPECT_EQ(chunks.seen, (std::vector<std::string>{"x\r\n", "y"}));
}

// Withheld: what was held back and everything after it is dropped, with
// or without a buffer; what went out before stays out.
TEST(RedirectedBuffer, WithheldGivesNothingMore) {
  for (const std::size_t capacity : {kStdoutBufferSize, std::size_t{0}}) {
    Chunks chunks;
    RedirectedStdout out(chunks.sink(), capacity);
    out.write("card\n");
    const std::size_t before = chunks.seen.size();
    out.withhold();
    out.write("message\n");
    out.flush();
    EXPECT_EQ(chunks.seen.size(), before) << capacity;
    if (capacity == 0) {
      EXPECT_EQ(chunks.seen, (std::vector<std::string>{"card\r\n"}));
    }
  }
}

}  // namespace
}  // namespace console

// SPDX-License-Identifier: MIT
// The terminal layer on a pseudo-terminal of the test's own.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include "tests/console/pty_open.h"
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace console {
namespace {

// Checks what a Terminal sends and what it does to the terminal's modes. The Terminal gets the
// slave side of a pseudo-terminal, and the test plays the user on the master side: it reads
// output, types keys and sets the size. Expected frames come from a fresh Renderer given the same
// screen and size. In the mode tests take() comes first, and finish() or restore_from_signal()
// gives the modes back. A second fixture puts a full pipe in the terminal's place to make writes
// fail, and the plain tests check how size, colour mode and terminfo entry are chosen.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void TearDown() override {
    // slave_ is still -1 when openpty failed in SetUp.
    if (slave_ >= 0) ::close(slave_);
    ::close(master_);
  }

  void resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Both sides share one window size, so setting it on the master changes what the slave side
    // reports.
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // Everything the terminal has been sent so far.
  std::string drain() {
    std::string bytes;
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    // The zero timeout makes poll return at once, so this takes what has already arrived and never
    // waits for more.
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  // Modes belong to the terminal, not to a descriptor, so slave_ shows what the Terminal changed
  // through its own duplicate.
  termios modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  // The terminal takes its own descriptor on the slave side.
  Terminal make(TerminalTraits traits = {ColourMode::kAnsi16, true}) {
    // The Terminal closes the descriptor it is given. With a duplicate, slave_ stays usable after
    // the Terminal is gone.
    return Terminal(::dup(slave_), traits, make_glyph_table("UTF-8"));
  }

  // The Renderer is new and knows of no earlier frame, so this gives a full first frame. It
  // matches a Terminal's first show(), not a later one.
  static std::string frame_of(const Screen& screen, TerminalSize size,
                              TerminalTraits traits = {ColourMode::kAnsi16, true}) {
    Renderer renderer(traits, make_glyph_table("UTF-8"));
    return renderer.frame(screen, size);
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PseudoTerminal, ShowSendsTheRenderersFrame) {
  Terminal terminal = make();
  Screen screen;
  screen.set_textcolor(10);
  screen.console_write("frame");
  terminal.show(screen);
  EXPECT_EQ(drain(), frame_of(screen, {}));
}

TEST_F(PseudoTerminal, ShowFitsTheTerminalsSize) {
  struct Case {
    int rows, cols;
    TerminalSize seen;
  };
  // A terminal that gives no size is taken for the PC screen.
  const Case cases[] = {{10, 40, {10, 40}}, {50, 200, {50, 200}}, {0, 0, {25, 80}}};
  for (const Case& c : cases) {
    resize(c.rows, c.cols);
    // A new Terminal for each size makes each show() a first one, which frame_of can be compared
    // with.
    Terminal terminal = make();
    Screen screen;
    std::string letters;
    // The letters fill 12 rows and half of the next. As 80 is 26 * 3 + 2, each row starts two
    // letters further on (a, c, e), so a row that is shifted or cut wrongly shows up.
    for (int i = 0; i < 1000; ++i) letters += static_cast<char>('a' + i % 26);
    screen.console_write(letters);
    terminal.show(screen);
    EXPECT_EQ(drain(), frame_of(screen, c.seen)) << c.rows << "x" << c.cols;
  }
}

TEST_F(PseudoTerminal, EchoIsSilencedAndGivenBackAtTheEnd) {
  termios before = modes();
  // The flags are set by hand so that the test does not depend on the modes a new pseudo-terminal
  // happens to have.
  before.c_lflag |= ECHO | ECHONL | ICANON | ISIG;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);
  Terminal terminal = make();
  terminal.take();
  const termios quiet = modes();
  EXPECT_EQ(quiet.c_lflag & (ECHO | ECHONL), 0u);
  // Line editing and the signal keys have to stay on while echo is off; otherwise ^C would no
  // longer interrupt the program.
  EXPECT_EQ(quiet.c_lflag & (ICANON | ISIG), static_cast<tcflag_t>(ICANON | ISIG));
  Screen screen;
  terminal.finish(screen);
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
  const std::string sent = drain();
  // The last four bytes sent are the reset of colours and attributes, so what the shell prints
  // next is not coloured.
  EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
}

TEST_F(PseudoTerminal, KeysTypedMeanwhileStayQueued) {
  Terminal terminal = make();
  terminal.take();
  // Writing to the master is the same as typing. The newline completes the line, which a reader in
  // line mode waits for.
  ASSERT_EQ(::write(master_, "ls\n", 3), 3);
  // The keys are taken in while echo is off, not when the terminal's
  // input work gets round to them.
  int held = 0;
  // Up to 10000 tries of a millisecond each, so about ten seconds before the test gives up.
  for (int tries = 0; tries < 10000 && held < 3; ++tries) {
    ASSERT_EQ(::ioctl(slave_, FIONREAD, &held), 0);
    if (held < 3) ::usleep(1000);
  }
  ASSERT_EQ(held, 3);
  Screen screen;
  terminal.finish(screen);
  EXPECT_EQ(drain().find("ls"), std::string::npos);  // not echoed
  char typed[8] = {};
  // The keys can still be read, so finish() must put the modes back without flushing the input, as
  // TCSAFLUSH would.
  ASSERT_EQ(::read(slave_, typed, sizeof typed), 3);
  EXPECT_STREQ(typed, "ls\n");
}

TEST_F(PseudoTerminal, SignalRestoreResetsPlacesAndGivesModesBack) {
  const termios before = modes();
  Terminal terminal = make();
  terminal.take();
  Screen screen;
  // Three line feeds and twelve letters leave the cursor at row 3, column 12, counted from zero.
  screen.console_write(std::string(3, '\n') + std::string(12, 'z'));
  terminal.show(screen);
  // Throws the frame away so that the next drain holds only the bytes sent by
  // restore_from_signal().
  drain();
  terminal.restore_from_signal();
  // The colour reset comes first, then the cursor's place. The terminal counts from one, so row 3,
  // column 12 is sent as 4;13.
  EXPECT_EQ(drain(), "\x1b[0m\x1b[4;13H");
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
}

// Whatever the user set while the program was stopped, by a stop it saw
// or one it could not (SIGSTOP), is what it hands back at its end.
TEST_F(PseudoTerminal, TheModesHandedBackAreThoseFoundWhenLastTaken) {
  struct Case {
    const char* name;
    bool stop_seen;     // the handler gave the modes back before the stop
    bool user_changes;  // intr ^K, no ixon, as `stty intr ^K -ixon`
  };
  constexpr cc_t kCtrlK = 0x0B;
  for (const Case c : {Case{"stop seen", true, true}, Case{"stop not seen", false, true},
                       Case{"nothing changed", false, false}}) {
    termios original = modes();
    // ECHO and IXON are switched on first, so that losing either one on the way shows.
    original.c_lflag |= ECHO;
    original.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &original), 0);
    Terminal terminal = make();
    terminal.take();
    if (c.stop_seen) terminal.restore_from_signal();
    // After a seen stop the user starts from the modes just given back. After an unseen one the
    // terminal still has the quiet modes, and the user's own are those in `original`.
    termios wanted = c.stop_seen ? modes() : original;
    if (c.user_changes) {
      wanted.c_cc[VINTR] = kCtrlK;
      wanted.c_iflag &= ~static_cast<tcflag_t>(IXON);
      ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &wanted), 0);
    }
    // In the last case the terminal still has the quiet modes that take() set. take_again() must
    // not save those as the user's, or echo would stay off after finish().
    terminal.take_again();
    EXPECT_EQ(modes().c_lflag & ECHO, 0u) << c.name;
    terminal.finish(Screen{});
    const termios after = modes();
    EXPECT_EQ(after.c_lflag, wanted.c_lflag) << c.name;
    EXPECT_EQ(after.c_iflag, wanted.c_iflag) << c.name;
    EXPECT_EQ(after.c_cc[VINTR], wanted.c_cc[VINTR]) << c.name;
    drain();
  }
}

// A terminal never taken (the program began in the background) gets
// nothing from a signal's handler: no bytes, no modes.
TEST_F(PseudoTerminal, ASignalBeforeTheTerminalWasTakenSendsNothing) {
  termios before = modes();
  // With echo off beforehand, a handler that simply switched it on would be noticed.
  before.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);
  Terminal terminal = make();
  terminal.restore_from_signal();
  EXPECT_EQ(drain(), "");
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
}

TEST_F(PseudoTerminal, KnowsItsOwnDevice) {
  Terminal terminal = make();
  EXPECT_TRUE(terminal.is_same_device(slave_));
  int other_master = -1;
  int other_slave = -1;
  ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(terminal.is_same_device(other_slave));
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // A pipe is no terminal at all, and asking about it has to give false as well.
  EXPECT_FALSE(terminal.is_same_device(pipe_ends[1]));
  for (int fd : {other_master, other_slave, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

// A terminal that takes no more for now: a full non-blocking pipe stands
// in for it, since the writes go the same way.
class Congested : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_), 0);
    // Only the write end is non-blocking, so a write to the full pipe fails at once instead of
    // hanging the test.
    ASSERT_EQ(::fcntl(ends_[1], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (int fd : ends_) {
      // An end handed to a Terminal is -1 here, because the Terminal closes it.
      if (fd >= 0) ::close(fd);
    }
  }

  // Fill the pipe, leaving `room` bytes free; false if it cannot be done.
  bool fill(std::size_t room) {
    const std::string block(4096, 'x');
    // A block may be refused whole while a few bytes are still free, so single bytes fill up the
    // rest.
    while (::write(ends_[1], block.data(), block.size()) > 0) {}
    const std::string one(1, 'x');
    while (::write(ends_[1], one.data(), 1) == 1) {}
    std::string taken(room, '\0');
    // Reading filler back out makes the room. With a room of 0 nothing is read and the pipe stays
    // full.
    return room == 0 || ::read(ends_[0], taken.data(), room) == static_cast<ssize_t>(room);
  }

  std::string drain() {
    std::string bytes;
    char buffer[4096];
    ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    // The read end is non-blocking by now, so an empty pipe ends the loop even while the write end
    // is open.
    for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  // The terminal owns the write end from here on.
  Terminal make() {
    const int fd = ends_[1];
    // Marks the end as given away; otherwise TearDown would close the number a second time,
    // perhaps when it already belongs to another file.
    ends_[1] = -1;
    return Terminal(fd, TerminalTraits{ColourMode::kAnsi16, true}, make_glyph_table("UTF-8"));
  }

  static std::string first_frame(const Screen& screen) {
    Renderer fresh(TerminalTraits{ColourMode::kAnsi16, true}, make_glyph_table("UTF-8"));
    return fresh.frame(screen, {});
  }

  int ends_[2] = {-1, -1};
};

// A screen of many colours, whose frame is far longer than a pipe's page.
Screen card_with(const std::string& text) {
  Screen screen;
  screen.set_textbackground(1);
  screen.clear();
  // One cell short of the full screen, since writing the last cell would wrap and scroll the top
  // row away.
  for (int cell = 0; cell < kRows * kColumns - 1; ++cell) {
    // The colour changes at each cell, so colour sequences as well as letters go into the frame
    // and make it long.
    screen.set_textcolor(cell % 16);
    screen.console_write(std::string_view(&text[static_cast<std::size_t>(cell) % text.size()], 1));
  }
  return screen;
}

TEST_F(Congested, AFrameThatDidNotGetThroughIsRepaintedInFull) {
  struct Case {
    const char* name;
    std::size_t room;  // 0: the write fails; otherwise it comes up short
  };
  for (const Case& c : {Case{"failed", 0}, Case{"short", 4096}}) {
    SetUp();
    ASSERT_TRUE(fill(c.room)) << c.name;
    Terminal terminal = make();
    const Screen screen = card_with("lost on the way");
    // show() returns false both when nothing was written and when only part of the frame was.
    EXPECT_FALSE(terminal.show(screen)) << c.name;
    const std::string got = drain();
    // The filler is all 'x' and was written first, so the frame's bytes begin at the first other
    // character.
    const std::size_t start = got.find_first_not_of('x');
    if (c.room == 0) {
      EXPECT_EQ(start, std::string::npos) << c.name;
    } else {
      ASSERT_NE(start, std::string::npos) << c.name;
      const std::string part = got.substr(start);
      const std::string whole = first_frame(screen);
      EXPECT_LT(part.size(), whole.size()) << c.name;
      // What did arrive has to be the beginning of the frame, unchanged.
      EXPECT_EQ(whole.substr(0, part.size()), part) << c.name;
    }
    const Screen next = card_with("lost on the way, and more");
    EXPECT_TRUE(terminal.show(next)) << c.name;
    // The terminal's contents are unknown after a lost frame, so sending only the differences from
    // it would leave wrong cells. The next frame must equal a first one.
    EXPECT_EQ(drain(), first_frame(next)) << c.name;
    TearDown();
  }
}

TEST_F(Congested, AtTheEndATerminalThatIsNotReadyGetsAMoment) {
  ASSERT_TRUE(fill(0));
  std::string received;
  std::thread reader([&] {
    // The pause lets finish() meet the full pipe first. It has to wait for room rather than give
    // up on the first failed write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  const Screen screen = card_with("the end");
  {
    Terminal terminal = make();
    terminal.finish(screen);
  }  // closed: the reader sees the end
  // Joined before `received` is looked at, since the reader thread writes to it until then.
  reader.join();
  EXPECT_EQ(received.substr(received.size() - 4), "\x1b[0m");
  const std::string frame = first_frame(screen);
  // The filler stands before the frame and the closing reset after it, so the frame is searched
  // for rather than compared.
  EXPECT_NE(received.find(frame), std::string::npos);
}

TEST(SizeFromEnvironment, TakesPositiveNumbersElseThePcScreen) {
  struct Case {
    const char* lines;
    const char* columns;
    TerminalSize size;
  };
  // Each value is judged alone: "60" without columns gives 60 by 80. The whole string has to be
  // digits, so "12x", " 40", "+10" and "4e1" fall back. So do zero and numbers too big for an int,
  // while 2147483647, the largest int, is taken.
  const Case cases[] = {
      {nullptr, nullptr, {25, 80}}, {"10", "40", {10, 40}},
      {"60", nullptr, {60, 80}},    {"", "132", {25, 132}},
      {"0", "-5", {25, 80}},        {"12x", " 40", {25, 80}},
      {"+10", "4e1", {25, 80}},     {"99999999999", "2147483647", {25, 2147483647}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(size_from_environment(c.lines, c.columns), c.size)
        << (c.lines ? c.lines : "unset") << " / " << (c.columns ? c.columns : "unset");
  }
}

TEST_F(PseudoTerminal, ATerminalWithoutASizeIsDrawnAtTheSizeItWasGiven) {
  const TerminalTraits traits{ColourMode::kAnsi16, true};
  Screen screen;
  screen.console_write(std::string(1000, 'x'));
  struct Case {
    int rows, cols;
    TerminalSize seen;
  };
  // One the terminal reports wins.
  const Case cases[] = {{0, 0, {10, 40}}, {20, 60, {20, 60}}};
  for (const Case& c : cases) {
    resize(c.rows, c.cols);
    // The size passed last is used only when the terminal reports none: 0 by 0 is drawn as 10 by
    // 40, but a reported 20 by 60 stays.
    Terminal terminal(::dup(slave_), traits, make_glyph_table("UTF-8"), false,
                      TerminalSize{10, 40});
    terminal.show(screen);
    EXPECT_EQ(drain(), frame_of(screen, c.seen)) << c.rows << "x" << c.cols;
  }
}

TEST(ColourModeFromEnvironment, FollowsNoColorThenColorterm) {
  struct Case {
    const char* colorterm;
    const char* no_color;
    ColourMode mode;
  };
  // A non-empty no_color beats any colorterm; an empty one counts as unset. Only "truecolor" and
  // "24bit" give true colour here, and "yes" stays at 16 colours.
  const Case cases[] = {
      {nullptr, nullptr, ColourMode::kAnsi16},     {"truecolor", nullptr, ColourMode::kTrueColour},
      {"24bit", nullptr, ColourMode::kTrueColour}, {"yes", nullptr, ColourMode::kAnsi16},
      {"", nullptr, ColourMode::kAnsi16},          {"truecolor", "1", ColourMode::kNone},
      {nullptr, "anything", ColourMode::kNone},    {"truecolor", "", ColourMode::kTrueColour},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_mode(c.colorterm, c.no_color), c.mode)
        << (c.colorterm ? c.colorterm : "unset") << " / " << (c.no_color ? c.no_color : "unset");
  }
}

TEST(TerminalEntry, WithoutAnEntryDumbIsPlainTextAndAnyOtherAnsi) {
  Capabilities listed;
  listed[BoolCap::kBce] = true;
  listed[StringCap::kCup] = "\x1b[%i%p1%d;%p2%dH";
  struct Case {
    const char* term;
    std::optional<Capabilities> found;
    std::optional<Capabilities> used;
  };
  // An empty Capabilities and nullopt mean different things: the first is an entry that lists
  // nothing, the second is no entry, for which ANSI is assumed. The name must be exactly "dumb",
  // so "dumb-ish" gets ANSI.
  const Case cases[] = {
      {"dumb", std::nullopt, Capabilities{}},  // plain text lines, as dumb's own entry
      {"xterm", std::nullopt, std::nullopt},   // ANSI, 16 colours, no bce
      {"dumb-ish", std::nullopt, std::nullopt},
      {"dumb", listed, listed},  // an entry found is always the one used
      {"xterm", listed, listed},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_or_fallback(c.term, c.found), c.used) << c.term;
  // Without a cup string the cursor cannot be placed, so the empty entry gives no cursor
  // addressing.
  EXPECT_FALSE(traits_from_terminfo(entry_or_fallback("dumb", std::nullopt), ColourMode::kAnsi16)
                   .cursor_addressing);
  EXPECT_TRUE(traits_from_terminfo(entry_or_fallback("xterm", std::nullopt), ColourMode::kAnsi16)
                  .cursor_addressing);
}

}  // namespace
}  // namespace console

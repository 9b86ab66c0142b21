// The terminal layer on a pseudo-terminal of the test's own.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void TearDown() override {
    if (slave_ >= 0) ::close(slave_);
    ::close(master_);
  }

  void resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }

  // Everything the terminal has been sent so far.
  std::string drain() {
    std::string bytes;
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  termios modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  // The terminal takes its own descriptor on the slave side.
  Terminal make(TerminalTraits traits = {ColourMode::kAnsi16, true}) {
    return Terminal(::dup(slave_), traits, make_glyph_table("UTF-8"));
  }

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
  for (char c : std::string("frame")) screen.console_put(static_cast<std::uint8_t>(c));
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
    Terminal terminal = make();
    Screen screen;
    for (int i = 0; i < 1000; ++i) screen.console_put(static_cast<std::uint8_t>('a' + i % 26));
    terminal.show(screen);
    EXPECT_EQ(drain(), frame_of(screen, c.seen)) << c.rows << "x" << c.cols;
  }
}

TEST_F(PseudoTerminal, EchoIsSilencedAndGivenBackAtTheEnd) {
  termios before = modes();
  before.c_lflag |= ECHO | ECHONL | ICANON | ISIG;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);
  Terminal terminal = make();
  terminal.silence_echo();
  const termios quiet = modes();
  EXPECT_EQ(quiet.c_lflag & (ECHO | ECHONL), 0u);
  EXPECT_EQ(quiet.c_lflag & (ICANON | ISIG), static_cast<tcflag_t>(ICANON | ISIG));
  Screen screen;
  terminal.finish(screen);
  EXPECT_EQ(modes().c_lflag, before.c_lflag);
  const std::string sent = drain();
  EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
}

TEST_F(PseudoTerminal, KeysTypedMeanwhileStayQueued) {
  Terminal terminal = make();
  terminal.silence_echo();
  ASSERT_EQ(::write(master_, "ls\n", 3), 3);
  Screen screen;
  terminal.finish(screen);
  EXPECT_EQ(drain().find("ls"), std::string::npos);  // not echoed
  char typed[8] = {};
  ASSERT_EQ(::read(slave_, typed, sizeof typed), 3);
  EXPECT_STREQ(typed, "ls\n");
}

TEST_F(PseudoTerminal, SignalRestoreResetsPlacesAndGivesModesBack) {
  const termios before = modes();
  Terminal terminal = make();
  terminal.silence_echo();
  Screen screen;
  for (int i = 0; i < 3; ++i) screen.console_put('\n');
  for (int i = 0; i < 12; ++i) screen.console_put('z');
  terminal.show(screen);
  drain();
  terminal.restore_from_signal();
  EXPECT_EQ(drain(), "\x1b[0m\x1b[4;13H");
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
  EXPECT_FALSE(terminal.is_same_device(pipe_ends[1]));
  for (int fd : {other_master, other_slave, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

TEST(ColourModeFromEnvironment, FollowsNoColorThenColorterm) {
  struct Case {
    const char* colorterm;
    const char* no_color;
    ColourMode mode;
  };
  const Case cases[] = {
      {nullptr, nullptr, ColourMode::kAnsi16},       {"truecolor", nullptr, ColourMode::kTrueColour},
      {"24bit", nullptr, ColourMode::kTrueColour},   {"yes", nullptr, ColourMode::kAnsi16},
      {"", nullptr, ColourMode::kAnsi16},            {"truecolor", "1", ColourMode::kNone},
      {nullptr, "anything", ColourMode::kNone},      {"truecolor", "", ColourMode::kTrueColour},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_mode(c.colorterm, c.no_color), c.mode)
        << (c.colorterm ? c.colorterm : "unset") << " / " << (c.no_color ? c.no_color : "unset");
  }
}

}  // namespace
}  // namespace console

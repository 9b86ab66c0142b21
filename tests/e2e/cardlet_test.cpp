// SPDX-License-Identifier: MIT
// Cardlet in a real 80x25 terminal: the title card during its pause and
// the blank screen after it, cell by cell with colours, as the screen
// model's golden pictures show them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_path.h"
#include "tests/e2e/capture.h"
#include "tests/e2e/checks.h"
#include "tests/e2e/process.h"
#include "tests/e2e/terminal.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/occurrences.h"

namespace e2e {
namespace {

using support::read_bytes;
using support::TempDir;

constexpr const char* kCardlet = kProgramPath;
constexpr const char* kPause = "title_card_pause.txt";
constexpr const char* kPauseRedirected = "title_card_pause_redirected.txt";
constexpr const char* kAfter = "title_card_after.txt";
constexpr int kSignalBase = 128;
// Time for typed keys to be echoed and drawn, were they echoed at all.
constexpr std::chrono::milliseconds kEchoSettle{400};

std::string coloured(const TermScreen& screen) { return render(screen); }

// An eight-colour terminal shows text colours 8-15 as bold plus the base.
TermScreen bold_as_bright(TermScreen screen) {
  for (TermCell& cell : screen.cells) {
    if ((cell.attributes & kBold) == 0) continue;
    if (cell.fg >= 0 && cell.fg < 8) cell.fg += 8;
    cell.attributes &= ~static_cast<unsigned>(kBold);
  }
  return screen;
}
std::string coloured_bold_bright(const TermScreen& screen) {
  return render(bold_as_bright(screen));
}
std::string uncoloured(const TermScreen& screen) { return text_part(render(screen)); }

Launch cardlet_in(const TempDir& dir) {
  Launch launch;
  launch.program = {kCardlet};
  launch.directory = dir.path();
  return launch;
}

// One way a terminal can be set up, and the form its colours must take.
struct TerminalSetup {
  const char* name;
  const char* term;
  std::vector<std::string> environment;
  std::vector<ColourForm> colours;
  bool bold_is_bright = false;
};

// A colour number of the sixteen, or an exact palette colour.
const std::vector<ColourForm> kSixteen = {ColourForm::basic, ColourForm::indexed};
const std::vector<ColourForm> kTrueColour = {ColourForm::rgb};

void PrintTo(const TerminalSetup& setup, std::ostream* out) { *out << setup.name; }

class CardletOn : public ::testing::TestWithParam<TerminalSetup> {};

TEST_P(CardletOn, ShowsTheCardThenLeavesABlankScreen) {
  const TerminalSetup& setup = GetParam();
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.term = setup.term;
  launch.environment = setup.environment;
  Terminal terminal(launch);

  const auto seen = setup.bold_is_bright ? coloured_bold_bright : coloured;
  const std::string pause = golden::read_golden(kPause);
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, seen, true)));
  const TermScreen during =
      setup.bold_is_bright ? bold_as_bright(terminal.look()) : terminal.look();
  EXPECT_TRUE(every_cell_coloured(during));
  EXPECT_TRUE(colours_given_as(during, setup.colours));
  EXPECT_TRUE(no_attributes(during));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
  const std::string after = golden::read_golden(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, seen, false)));
  const TermScreen blank = terminal.look();
  EXPECT_TRUE(every_cell_coloured(blank));
  EXPECT_TRUE(colours_given_as(blank, setup.colours));
  EXPECT_TRUE(blank.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CardletOn,
    ::testing::Values(
        TerminalSetup{"Bce", "xterm-256color", {}, kSixteen},
        TerminalSetup{"NoBce", "tmux-256color", {}, kSixteen},
        TerminalSetup{"EightColoursNoBce", "screen", {}, kSixteen, true},
        TerminalSetup{"TrueColour", "xterm-256color", {"COLORTERM=truecolor"}, kTrueColour},
        TerminalSetup{"TrueColourNoBce", "tmux-256color", {"COLORTERM=24bit"}, kTrueColour},
        // Only a value turns colour off.
        TerminalSetup{"EmptyNoColour", "xterm-256color", {"NO_COLOR="}, kSixteen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cardlet, WithNoColourShowsTheSameTextWithoutAnyColour) {
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.environment = {"NO_COLOR=1"};
  Terminal terminal(launch);

  const std::string pause = text_part(golden::read_golden(kPause));
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, uncoloured, true)));
  const TermScreen during = terminal.look();
  EXPECT_TRUE(no_colour_anywhere(during));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  const std::string after = text_part(golden::read_golden(kAfter));
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, uncoloured, false)));
  EXPECT_TRUE(no_colour_anywhere(terminal.look()));
}

TEST(Cardlet, WithStandardOutputInAFileDrawsTheCardFromTheTopRow) {
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.stdout_to = "out.txt";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPauseRedirected);
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  EXPECT_TRUE(every_cell_coloured(terminal.look()));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  const std::string after = golden::read_golden(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, coloured, false)));
  EXPECT_EQ(read_bytes(dir.path() / "out.txt"), "\r\n\r\n\r\n\r\n" + std::string(16, ' '));
}

TEST(Cardlet, KeysTypedDuringThePauseAreNeitherShownNorTakenFromTheShell) {
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.afterwards = "IFS= read -r line; printf %s \"$line\" > keys.txt";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  terminal.type("abc");
  terminal.press("Enter");
  std::this_thread::sleep_for(kEchoSettle);
  EXPECT_TRUE(same_picture(pause, render(terminal.look())));
  EXPECT_FALSE(terminal.ending().has_value()) << "a key ended the pause";

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(read_bytes(dir.path() / "keys.txt"), "abc");
  const std::string after = golden::read_golden(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, coloured, false)));
}

// How the run ends, and where the shell then goes on.
struct Stop {
  const char* name;
  int signal;  // 0: the run ends by itself
  int cursor_row;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class CardletStopped : public ::testing::TestWithParam<Stop> {};

// The shell prints one character after the program: it must land at the
// model's cursor in the terminal's own colours.
TEST_P(CardletStopped, LeavesTheTerminalAsTheShellExpects) {
  const Stop& stop = GetParam();
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.afterwards = "printf X";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  if (stop.signal != 0) {
    ASSERT_EQ(::kill(terminal.program_pid(), stop.signal), 0);
  }

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, stop.signal == 0 ? 0 : kSignalBase + stop.signal);
  EXPECT_TRUE(modes_restored(end.stty));
  const TermScreen screen = terminal.await([&](const TermScreen& s) {
    return s.at(stop.cursor_row - 1, 0).ch == U'X' && s.cursor_col == 2;
  });
  const TermCell& x = screen.at(stop.cursor_row - 1, 0);
  EXPECT_EQ(x.ch, U'X');
  EXPECT_EQ(x.fg, kDefaultColour);
  EXPECT_EQ(x.bg, kDefaultColour);
  EXPECT_EQ(x.attributes, 0u);
  EXPECT_EQ(screen.cursor_row, stop.cursor_row);
  EXPECT_EQ(screen.cursor_col, 2);
  EXPECT_TRUE(screen.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CardletStopped,
    ::testing::Values(Stop{"AtItsEnd", 0, 1}, Stop{"ByInterrupt", SIGINT, 21},
                      Stop{"ByTerminate", SIGTERM, 21}, Stop{"ByHangUp", SIGHUP, 21},
                      Stop{"ByQuit", SIGQUIT, 21}, Stop{"ByAbort", SIGABRT, 21},
                      Stop{"BySegmentationFault", SIGSEGV, 21}, Stop{"ByUserSignal", SIGUSR1, 21},
                      Stop{"ByAlarm", SIGALRM, 21}, Stop{"ByBrokenPipe", SIGPIPE, 21},
                      Stop{"ByInputReady", SIGIO, 21}, Stop{"ByStackFault", SIGSTKFLT, 21},
                      Stop{"ByFirstRealTime", SIGRTMIN, 21}, Stop{"ByLastRealTime", SIGRTMAX, 21}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The part of a rendering (see e2e::render) a terminal of `rows` x `cols`
// shows: the top-left of each colour section and of the text; the cursor
// line is left out, as a small terminal cannot show every position.
std::string visible_part(const std::string& rendering, int rows, int cols) {
  std::istringstream in(rendering);
  std::string out;
  std::string line;
  int row = -1;
  while (std::getline(in, line)) {
    if (line.rfind("cursor", 0) == 0) continue;
    if (line == "text" || line == "fg" || line == "bg") {
      out += line + "\n";
      row = 0;
      continue;
    }
    if (row < 0 || row++ >= rows) continue;
    // Whole UTF-8 characters: skip continuation bytes when counting.
    std::size_t end = 0;
    for (int col = 0; col < cols && end < line.size(); ++col) {
      ++end;
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    }
    out += line.substr(0, end) + "\n";
  }
  return out;
}

struct Resize {
  const char* name;
  int cols, rows;
};

void PrintTo(const Resize& resize, std::ostream* out) { *out << resize.name; }

class CardletResized : public ::testing::TestWithParam<Resize> {};

// Read from the program's own pane, which keeps every coloured cell
// on a terminal without bce.
TEST_P(CardletResized, RedrawsTheCardForTheNewSizeDuringThePause) {
  const Resize& resize = GetParam();
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.term = "tmux-256color";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  terminal.resize(resize.cols, resize.rows);
  const std::string expected = visible_part(pause, resize.rows, resize.cols);
  std::string seen;
  terminal.await_pane(
      [&](const TermScreen& screen) {
        seen = visible_part(render(screen), resize.rows, resize.cols);
        return seen == expected;
      },
      true);
  EXPECT_TRUE(same_picture(expected, seen));
  EXPECT_FALSE(terminal.ending().has_value()) << "the card came back only after the pause";
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
}

INSTANTIATE_TEST_SUITE_P(Windows, CardletResized,
                         ::testing::Values(Resize{"Smaller", 60, 20}, Resize{"Larger", 100, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// What an earlier program left on the terminal: auto wrap off, a scroll
// region. The card draws as on a fresh terminal, where the entry has the
// capabilities to set them back (tmux-256color has no smam, so only its
// scroll region is set back), and the end is the usual blank screen. On
// vt100, without colours or bce, every cell is written and each row's
// last one wraps to the next.
struct LeftOver {
  const char* name;
  const char* term;
  const char* sequence;  // as printf takes it
  bool colours = true;
};

void PrintTo(const LeftOver& left, std::ostream* out) { *out << left.name; }

class CardletAfterAnotherProgram : public ::testing::TestWithParam<LeftOver> {};

bool has_entry(const std::string& term);

TEST_P(CardletAfterAnotherProgram, DrawsTheSameCard) {
  const LeftOver& left = GetParam();
  if (!has_entry(left.term)) GTEST_SKIP() << "no terminfo entry for " << left.term;
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.term = left.term;
  launch.program = {"sh", "-c", std::string("printf '") + left.sequence + "'; exec \"$0\"",
                    kCardlet};
  Terminal terminal(launch);

  const auto seen = left.colours ? coloured : uncoloured;
  const auto golden_of = [&](const char* name) {
    const std::string picture = golden::read_golden(name);
    return left.colours ? picture : text_part(picture);
  };
  const std::string pause = golden_of(kPause);
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, seen, true)));
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  const std::string after = golden_of(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, seen, false)));
}

INSTANTIATE_TEST_SUITE_P(
    States, CardletAfterAnotherProgram,
    ::testing::Values(LeftOver{"NoAutoWrap", "kitty", "\\033[?7l"},
                      LeftOver{"NoAutoWrapBce", "xterm-256color", "\\033[?7l"},
                      LeftOver{"ScrollRegion", "xterm-256color", "\\033[5;10r"},
                      LeftOver{"ScrollRegionNoSmam", "tmux-256color", "\\033[5;10r"},
                      LeftOver{"Both", "xterm-256color", "\\033[?7l\\033[3;20r"}),
    [](const auto& info) { return std::string(info.param.name); });

// The card's text rows as the golden picture has them, each cut to `cols`
// characters and its trailing blanks dropped.
std::vector<std::string> card_text_rows(int cols) {
  std::istringstream golden(golden::read_golden(kPause));
  std::string line;
  while (std::getline(golden, line) && line != "text") {}
  std::vector<std::string> rows;
  for (int row = 0; row < kRows && std::getline(golden, line); ++row) {
    std::size_t end = 0;
    for (int col = 0; col < cols && end < line.size(); ++col) {
      ++end;
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    }
    line.resize(end);
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

std::string utf8_row(const TermScreen& screen, int row) {
  std::string text;
  for (int col = 0; col < kColumns; ++col) {
    const char32_t ch = screen.at(row, col).ch;
    if (ch < 0x80) {
      text += static_cast<char>(ch);
    } else if (ch < 0x800) {
      text += static_cast<char>(0xC0 | (ch >> 6));
      text += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (ch >> 12));
      text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Plain text on a terminal that turns no line feed into CR LF (stty
// -onlcr) and is smaller than the card: each line starts at the left,
// is cut at the terminal's width, and no row below its height is sent,
// so nothing wraps, scrolls or steps down like a staircase.
TEST(CardletPlainText, FitsASmallerTerminalWithoutOnlcr) {
  constexpr int kSmallRows = 12;
  constexpr int kSmallCols = 40;
  TempDir dir;
  Launch launch = cardlet_in(dir);
  launch.term = "dumb";
  launch.program = {"sh", "-c",
                    "stty -onlcr rows " + std::to_string(kSmallRows) + " cols " +
                        std::to_string(kSmallCols) + "; exec \"$0\"",
                    kCardlet};
  Terminal terminal(launch);
  EXPECT_EQ(terminal.await_ending().status, 0);

  const std::vector<std::string> card = card_text_rows(kSmallCols);
  const TermScreen screen = terminal.look();
  for (int row = 0; row < kRows; ++row) {
    const std::string expected = row < kSmallRows ? card[static_cast<std::size_t>(row)] : "";
    EXPECT_EQ(utf8_row(screen, row), expected) << "row " << row + 1;
  }
}

// Output stopped (Ctrl-S) during the pause and never started again: the
// last frame and the reset each get about a second, then the program
// ends as usual, its modes handed back.
TEST(CardletStoppedOutput, EndsAfterThePauseAllTheSame) {
  TempDir dir;
  Terminal terminal(cardlet_in(dir));
  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  terminal.press("C-s");
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
  terminal.press("C-q");
}

// An interactive shell with job control around the program: Ctrl-Z, the
// shell's prompt meanwhile, then fg.
struct Shell {
  const char* name;
  std::vector<std::string> command;
};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

class CardletUnderJobControl : public ::testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    const std::string& shell = GetParam().command.front();
    if (!on_path(shell)) GTEST_SKIP() << "needs " << shell;
    Launch launch;
    launch.program = GetParam().command;
    launch.directory = dir_.path();
    launch.environment = {"PS1=$ "};
    terminal_ = std::make_unique<Terminal>(launch);
  }

  // Runs a command line in the shell and waits for the file it writes.
  std::string written_by(const std::string& command, const char* file) const {
    return terminal_->written_by(command, dir_.path() / file);
  }

  TempDir dir_;
  std::unique_ptr<Terminal> terminal_;
};

TEST_P(CardletUnderJobControl, StopsWithTheShellsModesAndComesBackWhole) {
  const std::string before = written_by("stty -g", "before.txt");
  ASSERT_FALSE(before.empty());
  terminal_->type(shell_quote(kCardlet));
  terminal_->press("Enter");
  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal_->await_rendering(pause, coloured, false)));

  terminal_->press("C-z");
  terminal_->await([](const TermScreen& screen) {
    for (int row = 0; row < kRows; ++row) {
      std::string line;
      for (int col = 0; col < kColumns; ++col) line += static_cast<char>(screen.at(row, col).ch);
      if (line.find("Stopped") != std::string::npos) return true;
    }
    return false;
  });
  EXPECT_EQ(written_by("stty -g", "stopped.txt"), before);

  terminal_->type("fg");
  terminal_->press("Enter");
  EXPECT_TRUE(same_picture(pause, terminal_->await_rendering(pause, coloured, false)));
  terminal_->type("abc");
  std::this_thread::sleep_for(kEchoSettle);
  EXPECT_TRUE(same_picture(pause, render(terminal_->look())));

  // The pause over: the blank screen, and the shell's prompt on it.
  const TermScreen after = terminal_->await([](const TermScreen& screen) {
    return screen.at(0, 0).ch == U'$' && screen.at(kRows - 1, kColumns / 2).ch == U' ' &&
           screen.at(4, 29).ch == U' ';
  });
  EXPECT_EQ(after.at(0, 0).ch, U'$');
  for (int row = 1; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      ASSERT_EQ(after.at(row, col).ch, U' ') << row << "," << col;
    }
  }
  // The keys typed during the pause went to the shell: drop them.
  terminal_->press("C-u");
  EXPECT_EQ(written_by("stty -g", "after.txt"), before);
  terminal_->type("exit");
  terminal_->press("Enter");
  const Ending end = terminal_->await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
}

INSTANTIATE_TEST_SUITE_P(Shells, CardletUnderJobControl,
                         ::testing::Values(Shell{"Dash", {"dash", "-i"}},
                                           Shell{"Bash", {"bash", "--norc", "--noprofile", "-i"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

// ---- The bytes each kind of terminal receives ------------------------------
// Recorded straight from a pseudo-terminal of 80x25 with no emulator
// reading it: what the program sends, whatever a terminal would make of it.

namespace e2e {
namespace {

constexpr const char* kCardTitle = "Vyq's Privacy Servers";
constexpr std::chrono::milliseconds kResizeStep{50};

struct BytesCase {
  const char* name;
  const char* term;
  std::vector<std::string> environment;
  int resizes = 0;  // window size changes during the pause
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

bool has_entry(const std::string& term) {
  return run({"infocmp", term}, {"PATH=" + environment_value("PATH", "/usr/bin:/bin")}).status == 0;
}

// Every byte Cardlet writes to its terminal over its whole run, with
// `resizes` changes of the window's width once the card is up.
std::string bytes_sent(const BytesCase& c, const TempDir& dir) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
  const std::string slave_name = ::ptsname(master);
  winsize size{static_cast<unsigned short>(kRows), static_cast<unsigned short>(kColumns), 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  std::vector<std::string> environment = {"TERM=" + std::string(c.term), "LC_ALL=C.UTF-8",
                                          "PATH=/usr/bin:/bin"};
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 || ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
    char* argv[] = {const_cast<char*>(kCardlet), nullptr};
    ::execve(kCardlet, argv, envp.data());
    ::_exit(127);
  }
  std::string bytes;
  int resized = 0;
  auto next_resize = std::chrono::steady_clock::time_point::max();
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now > give_up) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (next_resize == std::chrono::steady_clock::time_point::max() &&
        bytes.find(kCardTitle) != std::string::npos) {
      next_resize = now;
    }
    if (resized < c.resizes && now >= next_resize) {
      ++resized;
      size.ws_col =
          static_cast<unsigned short>(resized < c.resizes ? kColumns - 20 + resized : kColumns);
      ::ioctl(master, TIOCSWINSZ, &size);
      next_resize = now + kResizeStep;
    }
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(kResizeStep.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO: the program and its terminal are gone
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
  EXPECT_EQ(resized, c.resizes) << c.name << ": the card never showed";
  return bytes;
}

using support::count_of;

class CardletBytes : public ::testing::TestWithParam<BytesCase> {};

// No cursor addressing, or none an ANSI terminal would take: the card as
// plain text lines, once, however often the window changes size; each
// line ends in exactly CR LF as it arrives through the pty's `onlcr`.
TEST_P(CardletBytes, PlainTextOnceWithoutAnsiAddressing) {
  const BytesCase& c = GetParam();
  if (!has_entry(c.term)) GTEST_SKIP() << "no terminfo entry for " << c.term << " (ncurses-term)";
  TempDir dir;
  const std::string bytes = bytes_sent(c, dir);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << c.name;
  EXPECT_EQ(bytes.find("\r\r"), std::string::npos) << c.name;
  EXPECT_EQ(count_of(bytes, "\r\n"), count_of(bytes, "\n")) << c.name;
  EXPECT_GT(count_of(bytes, "\r\n"), 10) << c.name;
  EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << c.name;  // adm3a's clear
  EXPECT_EQ(count_of(bytes, kCardTitle), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, CardletBytes,
                         ::testing::Values(BytesCase{"Dumb", "dumb", {}},
                                           BytesCase{"DumbResized", "dumb", {}, 20},
                                           BytesCase{"Vt52", "vt52", {}},
                                           BytesCase{"Vt52Resized", "vt52", {}, 5},
                                           BytesCase{"Adm3a", "adm3a", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

class CardletEightColourBytes : public ::testing::TestWithParam<BytesCase> {};

// 24-bit colour asked for, on terminals of eight colours: the base colours,
// bright text as bold.
TEST_P(CardletEightColourBytes, KeepTheBaseColoursWhateverColortermSays) {
  const BytesCase& c = GetParam();
  if (!has_entry(c.term)) GTEST_SKIP() << "no terminfo entry for " << c.term;
  TempDir dir;
  const std::string bytes = bytes_sent(c, dir);
  EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*[34]8;2;"))) << c.name;
  EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[([0-9;]*;)?(9[0-7]|10[0-7])[;m]")))
      << c.name;
  // Dark grey, in the SGR that also sets the line's background.
  EXPECT_TRUE(std::regex_search(bytes, std::regex("\x1b\\[([0-9;]*;)?1;30m"))) << c.name;
  EXPECT_TRUE(std::regex_search(bytes, std::regex("\x1b\\[([0-9;]*;)?4[0-7][;m]"))) << c.name;
  EXPECT_EQ(count_of(bytes, kCardTitle), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, CardletEightColourBytes,
                         ::testing::Values(BytesCase{"Screen", "screen", {"COLORTERM=truecolor"}},
                                           BytesCase{"Linux", "linux", {"COLORTERM=24bit"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the cursor stands after the bytes so far, as a terminal of 80x25
// with auto margins and no deferred wrap places it; whether any glyph was
// written in the bottom-right cell, which on such a terminal scrolls.
bool writes_bottom_right(const std::string& bytes) {
  int row = 0;
  int col = 0;
  const std::regex csi("^\x1b\\[([0-9;]*)([A-Za-z])");
  for (std::size_t at = 0; at < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c == '\x1b') {
      std::smatch m;
      const std::string rest = bytes.substr(at, 32);
      if (!std::regex_search(rest, m, csi)) {
        ADD_FAILURE() << "an escape that is not a control sequence at " << at;
        return false;
      }
      std::vector<int> p;
      std::istringstream list(m[1].str());
      for (std::string n; std::getline(list, n, ';');) p.push_back(n.empty() ? 0 : std::stoi(n));
      const int first = p.empty() || p[0] == 0 ? 1 : p[0];
      const char final = m[2].str()[0];
      if (final == 'H') {
        row = first - 1;
        col = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
      } else if (final == 'C') {
        col += first;
      } else if (final == 'b') {
        if (row == kRows - 1 && col + first >= kColumns) return true;
        col += first;
      }
      at += static_cast<std::size_t>(m[0].length());
      continue;
    }
    ++at;
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      ++row;
    } else if ((c & 0xC0) != 0x80) {  // a glyph: its first byte
      if (row == kRows - 1 && col == kColumns - 1) return true;
      if (++col == kColumns) {
        col = 0;
        ++row;
      }
    }
  }
  return false;
}

TEST(CardletOnAnsi, NeverWritesTheBottomRightCell) {
  if (!has_entry("ansi")) GTEST_SKIP() << "no terminfo entry for ansi";
  TempDir dir;
  const std::string bytes = bytes_sent(BytesCase{"Ansi", "ansi", {}}, dir);
  EXPECT_NE(bytes.find(kCardTitle), std::string::npos);
  EXPECT_FALSE(writes_bottom_right(bytes));
  // The same card on a terminal that waits to wrap does fill the cell:
  // the check sees it.
  EXPECT_TRUE(writes_bottom_right(bytes_sent(BytesCase{"Screen", "screen", {}}, dir)));
}

}  // namespace
}  // namespace e2e

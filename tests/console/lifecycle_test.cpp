// SPDX-License-Identifier: MIT
// The console in a real pseudo-terminal, from start to every kind of end:
// what reaches the terminal, and the terminal's modes afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/console/ansi_screen.h"
#include "tests/console/pty_open.h"
#include "tests/support/files.h"

namespace {

using support::read_bytes;
using support::TempDir;

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Only a guard against a hung child; nothing waits this long normally.
constexpr auto kGiveUp = std::chrono::seconds(10);
constexpr const char* kMarker = "driver ready";
constexpr const char* kErase = "\x1b[2J";
// The attributes reset, as the entry's sgr0 spells SGR 0.
constexpr const char* kReset = "\x1b[m";
// The signal handler's last words: attributes reset, cursor after "+".
constexpr const char* kHandedBack = "\x1b[m\x1b[2;2H";

struct Launch {
  std::string mode;
  std::string term = "xterm-256color";
  int ignored_signal = 0;             // set to SIG_IGN before the program starts
  const char* stdout_file = nullptr;  // standard output redirected here
  const char* no_pause = nullptr;     // GRIDLET_NO_PAUSE's value; null: unset
};

struct Outcome {
  std::string sent;  // what reached the terminal
  int status = 0;
  termios modes{};  // the terminal's modes after the program ended
};

class Child {
 public:
  explicit Child(const Launch& launch) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) start(launch);
  }
  ~Child() {
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Read what the program sends until `text` has come or the program ended.
  bool read_until(const std::string& text) {
    return read_until(
        [&](const std::string& sent) { return sent.find(text) != std::string::npos; });
  }

  bool read_until(const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (!done(sent_)) {
      if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Wait until the terminal's line discipline holds `count` typed bytes,
  // so that they were taken in under the modes of this moment.
  bool queued(int count) const {
    const int probe = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (probe < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    int held = 0;
    while ((::ioctl(probe, FIONREAD, &held) != 0 || held < count) &&
           std::chrono::steady_clock::now() < deadline) {
      ::usleep(1000);
    }
    // Held open, it would keep the terminal alive after the program.
    ::close(probe);
    return held >= count;
  }

  void resize(int rows, int cols) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  const std::string& sent() const { return sent_; }

  // The terminal's modes now (the master answers for the slave's).
  termios modes() const {
    termios now{};
    ::tcgetattr(master_, &now);
    return now;
  }

  Outcome finish() {
    Outcome outcome;
    while (read_some()) {}
    ::waitpid(pid_, &outcome.status, 0);
    // The master answers for the slave's modes.
    ::tcgetattr(master_, &outcome.modes);
    outcome.sent = sent_;
    return outcome;
  }

 private:
  [[noreturn]] static void start(const Launch& launch) {
    // The signals that would write a core: the status is what counts here.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (launch.ignored_signal != 0) ::signal(launch.ignored_signal, SIG_IGN);
    if (launch.stdout_file != nullptr) {
      const int fd = ::open(launch.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::close(fd);
    }
    ::setenv("TERM", launch.term.c_str(), 1);
    ::unsetenv("COLORTERM");
    ::unsetenv("NO_COLOR");
    if (launch.no_pause != nullptr) {
      ::setenv("GRIDLET_NO_PAUSE", launch.no_pause, 1);
    } else {
      ::unsetenv("GRIDLET_NO_PAUSE");
    }
    ::execl(CONSOLE_DRIVER, CONSOLE_DRIVER, launch.mode.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }

  bool read_some() {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kGiveUp).count())) <= 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO: the program and its terminal are gone
    sent_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string sent_;
};

// The terminal a user would see after the program.
testterm::AnsiScreen shown(const std::string& sent) {
  testterm::AnsiScreen term(kRows, kColumns, true);
  term.feed(sent);
  return term;
}

std::string row_text(const testterm::AnsiScreen& term, int row, int from, int count) {
  std::string text;
  for (int col = from; col < from + count; ++col) text += term.at(row, col).glyph;
  return text;
}

void expect_terminal_handed_back(const Outcome& outcome, const std::string& last_bytes) {
  EXPECT_NE(outcome.modes.c_lflag & ECHO, 0u) << "echo not restored";
  ASSERT_GE(outcome.sent.size(), last_bytes.size());
  EXPECT_EQ(outcome.sent.substr(outcome.sent.size() - last_bytes.size()), last_bytes);
}

TEST(Lifecycle, NormalReturnShowsTheScreenAndHandsTheTerminalBack) {
  Child child(Launch{"return"});
  ASSERT_TRUE(child.started());
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  expect_terminal_handed_back(outcome, kReset);
  const testterm::AnsiScreen term = shown(outcome.sent);
  EXPECT_EQ(row_text(term, 0, 0, 12), kMarker);
  EXPECT_EQ(term.at(0, 0).fg, 14);
  EXPECT_EQ(term.at(0, 0).bg, 1);
  // Standard output on the console: "\n" as "\r\n", then "+" in the
  // cell's own colours; the shell goes on right after it.
  EXPECT_EQ(term.at(1, 0).glyph, "+");
  EXPECT_EQ(term.at(1, 0).bg, 0);
  EXPECT_EQ(term.row(), 1);
  EXPECT_EQ(term.col(), 1);
  EXPECT_TRUE(term.complaints().empty()) << term.complaints().front();
}

TEST(Lifecycle, ExitWithAStatusHandsTheTerminalBack) {
  Child child(Launch{"exit1"});
  ASSERT_TRUE(child.started());
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 1);
  expect_terminal_handed_back(outcome, kReset);
  EXPECT_NE(outcome.sent.find(kMarker), std::string::npos);
}

class LifecycleSignal : public ::testing::TestWithParam<int> {};

TEST_P(LifecycleSignal, RestoresTheTerminalThenEndsByTheSignal) {
  const int signo = GetParam();
  Child child(Launch{"wait"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(kMarker));
  ::kill(child.pid(), signo);
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  EXPECT_EQ(WTERMSIG(outcome.status), signo);
  expect_terminal_handed_back(outcome, kHandedBack);
}

// A test's name for a signal: its abbreviation, or RealTime and its number
// (every C library numbers those its own way).
std::string signal_name(int signo) {
  static const std::pair<int, const char*> kNames[] = {
      {SIGINT, "INT"},   {SIGTERM, "TERM"},    {SIGHUP, "HUP"},       {SIGQUIT, "QUIT"},
      {SIGABRT, "ABRT"}, {SIGSEGV, "SEGV"},    {SIGBUS, "BUS"},       {SIGFPE, "FPE"},
      {SIGILL, "ILL"},   {SIGTRAP, "TRAP"},    {SIGSYS, "SYS"},       {SIGUSR1, "USR1"},
      {SIGUSR2, "USR2"}, {SIGALRM, "ALRM"},    {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"},
      {SIGXCPU, "XCPU"}, {SIGPWR, "PWR"},      {SIGPIPE, "PIPE"},     {SIGXFSZ, "XFSZ"},
      {SIGIO, "POLL"},   {SIGSTKFLT, "STKFLT"}};
  for (const auto& [number, name] : kNames) {
    if (number == signo) return name;
  }
  return "RealTime" + std::to_string(signo);
}

INSTANTIATE_TEST_SUITE_P(Fatal, LifecycleSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV,
                                           SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,
                                           SIGPIPE, SIGXFSZ, SIGIO, SIGSTKFLT,
                                           // The first is the driver's own go signal.
                                           SIGRTMIN + 1, SIGRTMAX),
                         [](const auto& info) { return signal_name(info.param); });

// The handlers stay in place at exit; with the terminal handed back they
// do what the default does, and write nothing more.
TEST(Lifecycle, ASignalAfterTheTerminalIsHandedBackEndsTheProgramByIt) {
  Child child(Launch{"late"});
  ASSERT_TRUE(child.started());
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  EXPECT_EQ(WTERMSIG(outcome.status), SIGTERM);
  expect_terminal_handed_back(outcome, kReset);
}

class LifecycleIgnored : public ::testing::TestWithParam<int> {};

TEST_P(LifecycleIgnored, ASignalTheParentIgnoredStaysIgnored) {
  Child child(Launch{"wait", "xterm-256color", GetParam()});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(kMarker));
  ::kill(child.pid(), GetParam());
  ::kill(child.pid(), SIGRTMIN);
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  expect_terminal_handed_back(outcome, kReset);
}

INSTANTIATE_TEST_SUITE_P(Fatal, LifecycleIgnored, ::testing::Values(SIGTERM, SIGPIPE, SIGXFSZ),
                         [](const auto& info) { return signal_name(info.param); });

TEST(Lifecycle, RunningOutOfMemoryHandsTheTerminalBack) {
  Child child(Launch{"nomemory"});
  ASSERT_TRUE(child.started());
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFSIGNALED(outcome.status));
  EXPECT_EQ(WTERMSIG(outcome.status), SIGABRT);
  expect_terminal_handed_back(outcome, kHandedBack);
}

// The picture of the last whole frame: the one after the last erase.
testterm::AnsiScreen last_frame(const std::string& sent, int rows, int cols) {
  testterm::AnsiScreen term(rows, cols, true);
  term.feed(sent.substr(sent.rfind(kErase)));
  return term;
}

void expect_driver_picture(const testterm::AnsiScreen& term) {
  EXPECT_EQ(row_text(term, 0, 0, 12), kMarker);
  EXPECT_EQ(term.at(0, 0).fg, 14);
  EXPECT_EQ(term.at(0, 0).bg, 1);
  EXPECT_EQ(term.at(1, 0).glyph, "+");
  EXPECT_EQ(term.row(), 1);
  EXPECT_EQ(term.col(), 1);
}

// A process group of a session started from outside it is orphaned: the
// system discards the stop, and the program carries on as after one.
TEST(LifecycleStop, AStopTheSystemRefusesHandsTheTerminalBackThenTakesItAgain) {
  Child child(Launch{"linger"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(kMarker));
  const std::size_t before = child.sent().size();
  ::kill(child.pid(), SIGTSTP);
  ASSERT_TRUE(child.read_until([&](const std::string& sent) {
    return sent.find(kHandedBack, before) != std::string::npos;
  }));
  const std::size_t handed_back = child.sent().find(kHandedBack, before);
  // Then the whole screen again, once echo is silenced again.
  ASSERT_TRUE(child.read_until([&](const std::string& sent) {
    return sent.find(kErase, handed_back) != std::string::npos &&
           last_frame(sent, kRows, kColumns).at(1, 0).glyph == "+";
  })) << "no repaint";
  EXPECT_EQ(child.modes().c_lflag & ECHO, 0u);
  expect_driver_picture(last_frame(child.sent(), kRows, kColumns));
  ::kill(child.pid(), SIGTERM);
  const Outcome outcome = child.finish();
  EXPECT_EQ(WTERMSIG(outcome.status), SIGTERM);
  expect_terminal_handed_back(outcome, kHandedBack);
}

struct NoPause {
  const char* name;
  const char* value;
  bool pauses;
};

void PrintTo(const NoPause& c, std::ostream* out) { *out << c.name; }

class LifecycleNoPause : public ::testing::TestWithParam<NoPause> {};

// A minute's pause: with GRIDLET_NO_PAUSE set, the screen is shown and the
// program goes on at once; set but empty, it is as if unset.
TEST_P(LifecycleNoPause, SkipsThePauseOnlyWhenSet) {
  const NoPause& c = GetParam();
  Launch launch{"linger"};
  launch.no_pause = c.value;
  Child child(launch);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(kMarker));
  if (c.pauses) {
    pollfd ready{child.master(), POLLIN, 0};
    // Still in its pause a while later: nothing more comes.
    EXPECT_EQ(::poll(&ready, 1, 300), 0);
    ::kill(child.pid(), SIGTERM);
  }
  const Outcome outcome = child.finish();
  if (c.pauses) {
    EXPECT_TRUE(WIFSIGNALED(outcome.status));
  } else {
    ASSERT_TRUE(WIFEXITED(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  }
  expect_driver_picture(last_frame(outcome.sent, kRows, kColumns));
  EXPECT_NE(outcome.modes.c_lflag & ECHO, 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, LifecycleNoPause,
                         ::testing::Values(NoPause{"Set", "1", false}, NoPause{"Empty", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What happens to the terminal during a pause, and the size it has then.
struct Disturbance {
  const char* name;
  std::function<void(Child&)> act;
  int rows, cols;
};

void PrintTo(const Disturbance& d, std::ostream* out) { *out << d.name; }

class LifecycleRepaint : public ::testing::TestWithParam<Disturbance> {};

TEST_P(LifecycleRepaint, ThePauseRepaintsAtOnceForTheTerminalAsItIsNow) {
  const Disturbance& disturbance = GetParam();
  Child child(Launch{"linger"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(kMarker));
  const std::size_t before = child.sent().size();
  disturbance.act(child);
  ASSERT_TRUE(child.read_until([&](const std::string& sent) {
    return sent.find(kErase, before) != std::string::npos &&
           last_frame(sent, disturbance.rows, disturbance.cols).at(1, 0).glyph == "+";
  })) << "no repaint";
  expect_driver_picture(last_frame(child.sent(), disturbance.rows, disturbance.cols));
  ::kill(child.pid(), SIGTERM);
  const Outcome outcome = child.finish();
  EXPECT_EQ(WTERMSIG(outcome.status), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    During, LifecycleRepaint,
    ::testing::Values(Disturbance{"Continue", [](Child& c) { ::kill(c.pid(), SIGCONT); }, kRows,
                                  kColumns},
                      Disturbance{"Shrink", [](Child& c) { c.resize(20, 60); }, 20, 60},
                      Disturbance{"Grow", [](Child& c) { c.resize(30, 100); }, 30, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// Interruptions wake the pause but neither end nor shorten it.
TEST(Lifecycle, ThePauseLastsItsTimeAcrossRepaints) {
  const auto started = std::chrono::steady_clock::now();
  Child child(Launch{"pause"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(kMarker));
  ::kill(child.pid(), SIGCONT);
  child.resize(24, 80);
  ::kill(child.pid(), SIGWINCH);
  const Outcome outcome = child.finish();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  expect_terminal_handed_back(outcome, kReset);
}

TEST(Lifecycle, RedirectedStandardOutputGetsTextModeBytesOnly) {
  const TempDir dir;
  const std::string file = dir.file("stdout");
  Child child(Launch{"return", "xterm-256color", 0, file.c_str()});
  ASSERT_TRUE(child.started());
  const Outcome outcome = child.finish();
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(read_bytes(file), "\r\n+");
  // The console still reaches the terminal, without the standard output.
  const testterm::AnsiScreen term = shown(outcome.sent);
  EXPECT_EQ(row_text(term, 0, 0, 12), kMarker);
  EXPECT_EQ(term.at(1, 0).glyph, " ");
  EXPECT_EQ(term.row(), 0);
  EXPECT_EQ(term.col(), 12);
}

TEST(Lifecycle, WithoutATerminalConsoleWritesGoNowhere) {
  const TempDir dir;
  const std::string file = dir.file("output");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();  // a session of its own, with no controlling terminal
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::execl(CONSOLE_DRIVER, CONSOLE_DRIVER, "return", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Only the standard output's own text: not one escape sequence.
  EXPECT_EQ(read_bytes(file), "\r\n+");
}

// As `setsid -w program` in a terminal: no terminal of its own, but its
// standard output is one, and that is where it is drawn.
TEST(Lifecycle, WithoutAControllingTerminalStandardOutputIsTheConsole) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    ::close(master);
    // The picture below is that of a 16-colour terminal, whatever runs the test.
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("COLORTERM");
    ::unsetenv("NO_COLOR");
    ::execl(CONSOLE_DRIVER, CONSOLE_DRIVER, "return", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  std::string sent;
  char buffer[4096];
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
    sent.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  termios modes{};
  ::tcgetattr(master, &modes);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_terminal_handed_back(Outcome{sent, status, modes}, kReset);
  expect_driver_picture(shown(sent));
}

TEST(Lifecycle, WithoutBceEveryCellIsPainted) {
  Child child(Launch{"return", "tmux-256color"});
  ASSERT_TRUE(child.started());
  const Outcome outcome = child.finish();
  testterm::AnsiScreen term(kRows, kColumns, false);
  term.feed(outcome.sent);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      ASSERT_NE(term.at(row, col).bg, testterm::kDefault) << row << "," << col;
    }
  }
}

}  // namespace

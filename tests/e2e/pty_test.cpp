// SPDX-License-Identifier: MIT
// Both programs in a bare pseudo-terminal that the test watches and acts on
// at once: a signal sent the moment echo goes off, terminfo entries made
// to hurt (compiled with `tic -x` into a scratch TERMINFO, or not entries
// at all), and a terminal that reports no size.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "program_paths.h"
#include "tests/console/ansi_screen.h"
#include "tests/console/pty_open.h"
#include "tests/e2e/process.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::read_bytes;
using support::TempDir;
using support::write_bytes;

namespace fs = std::filesystem;

// Only a guard against a program that hangs; nothing waits this long
// otherwise.
constexpr auto kGiveUp = std::chrono::seconds(20);
constexpr unsigned short kRows = 25;
constexpr unsigned short kColumns = 80;
constexpr char kEscape = '\x1b';

struct PtyLaunch {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // the whole of it
  fs::path directory = ".";
  unsigned short rows = kRows;  // the size the terminal reports
  unsigned short cols = kColumns;
};

struct PtyOutcome {
  bool ended = false;  // within kGiveUp; otherwise killed
  int status = 0;      // as waitpid gives it
  std::string sent;    // every byte the program sent to the terminal
  termios modes{};     // the terminal's modes afterwards
};

// The program on the slave side of a fresh pseudo-terminal; the test
// holds the master, reads what arrives and looks at the slave's modes.
class PtyProgram {
 public:
  explicit PtyProgram(const PtyLaunch& launch) {
    winsize size{};
    size.ws_row = launch.rows;
    size.ws_col = launch.cols;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) start(launch);
    if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }

  // The slave's modes now (the master answers for them).
  termios modes() const {
    termios now{};
    ::tcgetattr(master_, &now);
    return now;
  }

  // Keys typed on the terminal, as its line discipline takes them.
  void type(const std::string& keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Polls the modes without pause until echo is off; false when the
  // program ended first or never turned it off.
  bool await_echo_off() {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (std::chrono::steady_clock::now() < deadline) {
      if ((modes().c_lflag & ECHO) == 0) return true;
      drain();
      if (ended()) return false;
    }
    return false;
  }

  // Everything up to the program's end; one that has not ended by the
  // time the test gives up is killed, and the outcome says so.
  PtyOutcome finish() {
    PtyOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master_, POLLIN, 0};
      ::poll(&ready, 1, 10);
      drain();
    }
    outcome.ended = reaped_;
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    drain();
    outcome.status = status_;
    outcome.sent = sent_;
    outcome.modes = modes();
    return outcome;
  }

 private:
  [[noreturn]] static void start(const PtyLaunch& launch) {
    // The signals that would write a core: the status is what counts here.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (::chdir(launch.directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& var : launch.environment) env.push_back(const_cast<char*>(var.c_str()));
    env.push_back(nullptr);
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }

  void drain() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return;  // nothing more now, or EIO: the slave is gone
      sent_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  bool ended() {
    if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string sent_;
};

std::vector<std::string> environment_for(const std::string& term,
                                         const std::vector<std::string>& more = {}) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TERM=" + term};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

::testing::AssertionResult ended_by(const PtyOutcome& outcome, int signo) {
  if (!outcome.ended) return ::testing::AssertionFailure() << "still running; killed";
  if (WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == signo) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "status " << outcome.status;
}

::testing::AssertionResult exited_with(const PtyOutcome& outcome, int code) {
  if (!outcome.ended) return ::testing::AssertionFailure() << "still running; killed";
  if (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == code) {
    return ::testing::AssertionSuccess();
  }
  if (WIFSIGNALED(outcome.status)) {
    return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(outcome.status);
  }
  return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(outcome.status);
}

::testing::AssertionResult echo_on(const PtyOutcome& outcome) {
  if ((outcome.modes.c_lflag & ECHO) != 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal was left with echo off";
}

// ---------------------------------------------------------------------------
// A signal the moment the terminal's modes change

struct AtOnce {
  const char* name;
  const char* program;
  int signo;
};

void PrintTo(const AtOnce& a, std::ostream* out) { *out << a.name; }

// Enough runs that a window between the change and the handlers would
// show: without handlers in place first, most of them left echo off.
constexpr int kRunsAtOnce = 40;

class SignalAtOnce : public ::testing::TestWithParam<AtOnce> {};

TEST_P(SignalAtOnce, LeavesTheModesAsTheyWereInEveryRun) {
  const AtOnce& at_once = GetParam();
  TempDir dir;
  for (int run = 0; run < kRunsAtOnce; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    PtyLaunch launch;
    launch.argv = {at_once.program};
    launch.environment = environment_for("xterm-256color");
    launch.directory = dir.path();
    PtyProgram program(launch);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.await_echo_off()) << "echo never went off";
    ::kill(program.pid(), at_once.signo);
    const PtyOutcome outcome = program.finish();
    ASSERT_TRUE(ended_by(outcome, at_once.signo));
    ASSERT_TRUE(echo_on(outcome));
  }
}

INSTANTIATE_TEST_SUITE_P(StartUp, SignalAtOnce,
                         ::testing::Values(AtOnce{"CardletTerm", kCardletPath, SIGTERM},
                                           AtOnce{"CardletHangUp", kCardletPath, SIGHUP},
                                           AtOnce{"GridletInterrupt", kGridletPath, SIGINT},
                                           AtOnce{"GridletQuit", kGridletPath, SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Terminfo entries

bool tic_found() {
  return run({"sh", "-c", "command -v tic"}, environment_for("dumb")).status == 0;
}

// `source` compiled with `tic -x` into `dir`; empty on success, else what
// tic said.
std::string compile_entry(const fs::path& dir, const std::string& source) {
  const fs::path file = dir / "entry.src";
  write_bytes(file, source);
  const Finished done =
      run({"tic", "-x", "-o", dir.string(), file.string()}, environment_for("dumb"));
  fs::remove(file);
  return done.status == 0 ? "" : "tic failed: " + done.err;
}

// The compiled entry of an installed terminal, as bytes.
std::optional<std::string> installed_entry(const std::string& term) {
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const fs::path path = fs::path(dir) / term.substr(0, 1) / term;
    if (std::optional<std::string> bytes = read_bytes(path)) return bytes;
  }
  return std::nullopt;
}

// A run to its end with the pauses skipped.
PtyOutcome run_to_end(std::vector<std::string> argv, const fs::path& dir,
                      std::vector<std::string> env, unsigned short rows = kRows,
                      unsigned short cols = kColumns) {
  env.push_back("GRIDLET_NO_PAUSE=1");
  PtyLaunch launch;
  launch.argv = std::move(argv);
  launch.environment = std::move(env);
  launch.directory = dir;
  launch.rows = rows;
  launch.cols = cols;
  PtyProgram program(launch);
  if (!program.started()) return {};
  return program.finish();
}

// What Gridlet needs to get to its end: a data file.
void with_data(const fs::path& dir) {
  write_bytes(dir / "function.dat", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n1 2 3\r\n");
}

// Arithmetic in a capability that the processor would trap on: the
// capability counts as missing, and the programs go on.
struct Trap {
  const char* name;
  std::string capabilities;  // added to an entry that is otherwise plain
  bool plain_text;           // no cursor addressing left: no escape sent
};

void PrintTo(const Trap& t, std::ostream* out) { *out << t.name; }

// INT_MIN, then -1, on the stack.
const std::string kMinAndMinusOne = "%{2147483647}%~%{0}%~";
const std::string kPosition = "cup=\\E[%i%p1%d;%p2%dH";

class TerminfoTrap : public ::testing::TestWithParam<Trap> {};

TEST_P(TerminfoTrap, TheCapabilityCountsAsMissing) {
  if (!tic_found()) GTEST_SKIP() << "no tic on this machine";
  const Trap& trap = GetParam();
  TempDir dir;
  const fs::path terminfo = dir.path() / "terminfo";
  fs::create_directory(terminfo);
  const std::string source = std::string("gridlet-trap|an entry whose arithmetic traps,\n") +
                             "\tam, cols#80, lines#25, colors#8,\n\tclear=\\E[H\\E[2J, " +
                             trap.capabilities + ",\n";
  ASSERT_EQ(compile_entry(terminfo, source), "");
  with_data(dir.path());
  for (const char* path : {kCardletPath, kGridletPath}) {
    SCOPED_TRACE(path);
    const PtyOutcome outcome = run_to_end(
        {path}, dir.path(), environment_for("gridlet-trap", {"TERMINFO=" + terminfo.string()}));
    EXPECT_TRUE(exited_with(outcome, 0));
    EXPECT_TRUE(echo_on(outcome));
    if (trap.plain_text) {
      EXPECT_EQ(outcome.sent.find(kEscape), std::string::npos) << "an escape sequence was sent";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, TerminfoTrap,
                         ::testing::Values(Trap{"CursorAddressingDivides",
                                                kPosition + kMinAndMinusOne + "%/%d", true},
                                           Trap{"CursorAddressingTakesTheRemainder",
                                                kPosition + kMinAndMinusOne + "%m%d", true},
                                           Trap{"TextColourDivides",
                                                kPosition + ", setaf=\\E[3%p1%d" + kMinAndMinusOne +
                                                    "%/%dm, setab=\\E[4%p1%dm",
                                                false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry in $TERMINFO or ~/.terminfo that is no entry to read: the search
// goes on, and TERM=dumb finds the system's dumb, which draws plain text.
// Unread, the program would draw as an unknown terminal, in colour.
struct Unreadable {
  const char* name;
  // Puts the bad thing at `at`; false when it cannot be made here.
  bool (*make)(const fs::path& at);
  bool as_ordinary_user = false;  // a refusal root would override
};

void PrintTo(const Unreadable& u, std::ostream* out) { *out << u.name; }

bool make_empty(const fs::path& at) {
  write_bytes(at, "");
  return true;
}
bool make_directory(const fs::path& at) { return fs::create_directory(at); }
bool make_junk(const fs::path& at) {
  write_bytes(at, std::string(300, '\x7f') + "not a compiled entry");
  return true;
}
bool make_wrong_magic(const fs::path& at) {
  std::optional<std::string> entry = installed_entry("dumb");
  if (!entry || entry->size() < 2) return false;
  (*entry)[0] = '\x99';
  write_bytes(at, *entry);
  return true;
}
// A good entry, over the 64 KiB limit by what follows it.
bool make_too_big(const fs::path& at) {
  const std::optional<std::string> entry = installed_entry("xterm-256color");
  if (!entry) return false;
  write_bytes(at, *entry + std::string(70000, '\0'));
  return true;
}
bool make_unreadable(const fs::path& at) {
  const std::optional<std::string> entry = installed_entry("xterm-256color");
  if (!entry) return false;
  write_bytes(at, *entry);
  fs::permissions(at, fs::perms::none);
  return true;
}
// Opened blocking, it would wait for a writer for ever.
bool make_fifo(const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }
bool make_device(const fs::path& at) {
  fs::create_symlink("/dev/zero", at);
  return true;
}

const Unreadable kUnreadables[] = {
    {"Empty", make_empty},
    {"Directory", make_directory},
    {"Junk", make_junk},
    {"WrongMagic", make_wrong_magic},
    {"OverTheSizeLimit", make_too_big},
    {"UnreadableForPermissions", make_unreadable, true},
    {"Fifo", make_fifo},
    {"Device", make_device},
};

constexpr const char* kNobody = "65534";
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The program as it is run: as root, a refusal it would override needs a
// copy run as nobody, in a directory nobody may write in.
std::vector<std::string> program_as(const char* path, bool ordinary_user, const fs::path& dir) {
  if (!ordinary_user || ::geteuid() != 0) return {path};
  const fs::path copy = dir / fs::path(path).filename();
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  fs::permissions(dir, fs::perms::all);
  return {kSetpriv, std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody,
          "--clear-groups", copy.string()};
}

class TerminfoUnreadable : public ::testing::TestWithParam<Unreadable> {};

TEST_P(TerminfoUnreadable, IsPassedOverInEachUsersDirectory) {
  const Unreadable& bad = GetParam();
  if (!installed_entry("dumb")) GTEST_SKIP() << "no dumb entry on this machine";
  if (bad.as_ordinary_user && ::geteuid() == 0 && !fs::exists(kSetpriv)) {
    GTEST_SKIP() << "needs setpriv to run as an ordinary user";
  }
  for (const bool in_home : {false, true}) {
    SCOPED_TRACE(in_home ? "in ~/.terminfo" : "in $TERMINFO");
    TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path users = in_home ? home / ".terminfo" : dir.path() / "terminfo";
    fs::create_directories(users / "d");
    if (!bad.make(users / "d" / "dumb")) GTEST_SKIP() << "no installed entry to make it from";
    std::vector<std::string> env = {"HOME=" + home.string()};
    if (!in_home) env.push_back("TERMINFO=" + users.string());
    with_data(dir.path());
    for (const char* path : {kCardletPath, kGridletPath}) {
      SCOPED_TRACE(path);
      const PtyOutcome outcome = run_to_end(program_as(path, bad.as_ordinary_user, dir.path()),
                                            dir.path(), environment_for("dumb", env));
      EXPECT_TRUE(exited_with(outcome, 0));
      EXPECT_FALSE(outcome.sent.empty());
      EXPECT_EQ(outcome.sent.find(kEscape), std::string::npos) << "drawn as another terminal";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, TerminfoUnreadable, ::testing::ValuesIn(kUnreadables),
                         [](const auto& info) { return std::string(info.param.name); });

// Past a bad entry in $TERMINFO, the next directory in order is
// ~/.terminfo: its entry, plain text lines, is the one used.
TEST(TerminfoSearch, GoesOnToTheNextDirectoryInOrder) {
  if (!tic_found()) GTEST_SKIP() << "no tic on this machine";
  TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path terminfo = dir.path() / "terminfo";
  fs::create_directories(home / ".terminfo");
  fs::create_directories(terminfo / "g");
  ASSERT_EQ(compile_entry(home / ".terminfo",
                          "gridlet-lines|a terminal of plain lines,\n\tam, cols#80, lines#25,\n"),
            "");
  write_bytes(terminfo / "g" / "gridlet-lines", "junk");
  with_data(dir.path());
  const PtyOutcome outcome = run_to_end(
      {kCardletPath}, dir.path(),
      environment_for("gridlet-lines", {"HOME=" + home.string(), "TERMINFO=" + terminfo.string()}));
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_FALSE(outcome.sent.empty());
  EXPECT_EQ(outcome.sent.find(kEscape), std::string::npos) << "not drawn by ~/.terminfo's entry";
}

// ---------------------------------------------------------------------------
// LINES and COLUMNS

struct Sized {
  const char* name;
  unsigned short rows, cols;  // as the terminal reports them
  std::vector<std::string> variables;
  int last_row, last_col;  // the farthest a cursor move may go, 1-based
  int reached_row;         // the drawing goes at least this far down
};

void PrintTo(const Sized& s, std::ostream* out) { *out << s.name; }

class TerminalSize : public ::testing::TestWithParam<Sized> {};

TEST_P(TerminalSize, ComesFromTheTerminalElseFromLinesAndColumns) {
  const Sized& sized = GetParam();
  TempDir dir;
  const PtyOutcome outcome =
      run_to_end({kCardletPath}, dir.path(), environment_for("xterm-256color", sized.variables),
                 sized.rows, sized.cols);
  ASSERT_TRUE(exited_with(outcome, 0));
  // Every cursor position sent, as ESC [ row ; col H (either may be left out).
  const std::regex position("\x1b\\[([0-9]*)(?:;([0-9]*))?H");
  int farthest_row = 0;
  int farthest_col = 0;
  for (auto it = std::sregex_iterator(outcome.sent.begin(), outcome.sent.end(), position);
       it != std::sregex_iterator(); ++it) {
    const std::string row = (*it)[1].str();
    const std::string col = (*it)[2].str();
    farthest_row = std::max(farthest_row, row.empty() ? 1 : std::stoi(row));
    farthest_col = std::max(farthest_col, col.empty() ? 1 : std::stoi(col));
  }
  EXPECT_LE(farthest_row, sized.last_row);
  EXPECT_LE(farthest_col, sized.last_col);
  // How far down the drawing goes, by cursor moves, new lines or a row
  // written to its end: followed as a terminal of the size used would.
  testterm::AnsiScreen screen(sized.last_row, sized.last_col, true);
  int reached = 0;
  for (const char byte : outcome.sent) {
    screen.feed(std::string_view(&byte, 1));
    reached = std::max(reached, screen.row() + 1);
  }
  EXPECT_GE(reached, sized.reached_row);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalSize,
    ::testing::Values(
        // The card's rows 5 to 20, of which the first six fit in ten.
        Sized{"NoneReportedLinesAndColumnsSet", 0, 0, {"LINES=10", "COLUMNS=40"}, 10, 40, 5},
        Sized{"NoneReportedNothingSet", 0, 0, {}, kRows, kColumns, 20},
        Sized{"NoneReportedNotNumbers", 0, 0, {"LINES=ten", "COLUMNS=-40"}, kRows, kColumns, 20},
        Sized{"ReportedWins", kRows, kColumns, {"LINES=10", "COLUMNS=40"}, kRows, kColumns, 20},
        Sized{"ReportedSmallerWins", 12, 50, {"LINES=40", "COLUMNS=120"}, 12, 50, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Two programs on one terminal

// The second starts once the first has silenced echo, so it finds the
// first's modes on the terminal and ends after it: it must not write
// those back over the ones the first handed back.
// `argv` on a fresh xterm-256color terminal, to its end.
PtyOutcome ran_to_end(const std::vector<std::string>& argv, const fs::path& dir) {
  PtyLaunch launch;
  launch.argv = argv;
  launch.environment = environment_for("xterm-256color");
  launch.directory = dir;
  PtyProgram program(launch);
  if (!program.started()) return {};
  return program.finish();
}

TEST(TwoOnOneTerminal, NeitherWritesBackTheOthersModes) {
  TempDir dir;
  const PtyOutcome outcome =
      ran_to_end({"/bin/sh", "-c",
                  "m=$(stty -g); \"$0\" | { i=0; "
                  "while [ \"$(stty -g < /dev/tty)\" = \"$m\" ] && [ $i -lt 200 ]; do "
                  "sleep 0.05; i=$((i+1)); done; exec \"$0\"; }",
                  kCardletPath},
                 dir.path());
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_TRUE(echo_on(outcome));
}

// ---------------------------------------------------------------------------
// Writes that keep failing, waits the system refuses, a non-blocking
// standard output

// strace, where it can trace here (a container may refuse ptrace).
std::optional<std::string> usable_strace() {
  const Finished found = run({"sh", "-c", "command -v strace"}, environment_for("dumb"));
  if (found.status != 0) return std::nullopt;
  std::string path = found.out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  if (run({path, "-o", "/dev/null", "/bin/true"}, environment_for("dumb")).status != 0) {
    return std::nullopt;
  }
  return path;
}

constexpr int kCtrlC = '\x03';

struct Interrupted {
  const char* name;
  const char* when;  // which writes fail with EINTR, as strace counts them
  bool interrupt;    // Ctrl-C once echo is off
};

void PrintTo(const Interrupted& i, std::ostream* out) { *out << i.name; }

class EveryWriteInterrupted : public ::testing::TestWithParam<Interrupted> {};

// Every write from the first (or from the second: the first frame goes
// out, the last one and the restoring bytes do not) fails with EINTR. The
// program still ends by itself, and a Ctrl-C meanwhile still ends it at
// once by SIGINT; either way the modes are given back.
TEST_P(EveryWriteInterrupted, StillEndsAndHandsTheModesBack) {
  const Interrupted& c = GetParam();
  const std::optional<std::string> strace = usable_strace();
  if (!strace) GTEST_SKIP() << "needs strace, able to trace here";
  TempDir dir;
  PtyLaunch launch;
  launch.argv = {
      *strace,     "-f",          "-o", "/dev/null",
      "-e",        "trace=write", "-e", std::string("inject=write:error=EINTR:when=") + c.when,
      kCardletPath};
  launch.environment = environment_for("xterm-256color");
  launch.directory = dir.path();
  PtyProgram program(launch);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.await_echo_off()) << "echo never went off";
  if (c.interrupt) program.type(std::string(1, static_cast<char>(kCtrlC)));
  const PtyOutcome outcome = program.finish();
  ASSERT_TRUE(outcome.ended) << "still running; killed";
  // strace ends as the program did, by its signal or with its status.
  if (c.interrupt) {
    EXPECT_TRUE(ended_by(outcome, SIGINT) || exited_with(outcome, 128 + SIGINT));
  } else {
    EXPECT_TRUE(exited_with(outcome, 0));
  }
  EXPECT_TRUE(echo_on(outcome));
}

INSTANTIATE_TEST_SUITE_P(Writes, EveryWriteInterrupted,
                         ::testing::Values(Interrupted{"FromTheFirst", "1+", false},
                                           Interrupted{"FromTheFirstThenCtrlC", "1+", true},
                                           Interrupted{"FromTheSecond", "2+", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// pselect refused every time (as under memory pressure): the pause still
// sleeps, looking again now and then, rather than spinning on the refusal
// for its three seconds.
TEST(RefusedWait, ThePauseDoesNotSpin) {
  const std::optional<std::string> strace = usable_strace();
  if (!strace) GTEST_SKIP() << "needs strace, able to trace here";
  // A pause of three seconds, looked at every tenth of a second, asks
  // about thirty times; a spin asks thousands.
  constexpr int kMostAsks = 300;
  TempDir dir;
  const fs::path trace = dir.path() / "trace.txt";
  const PtyOutcome outcome =
      ran_to_end({*strace, "-f", "-o", trace.string(), "-e", "trace=pselect6", "-e",
                  "inject=pselect6:error=ENOMEM", kCardletPath},
                 dir.path());
  EXPECT_TRUE(exited_with(outcome, 0));
  EXPECT_TRUE(echo_on(outcome));
  const std::string traced = read_bytes(trace).value_or("");
  int asks = 0;
  for (std::size_t at = traced.find("pselect6("); at != std::string::npos;
       at = traced.find("pselect6(", at + 1)) {
    ++asks;
  }
  EXPECT_GT(asks, 0) << "the pause never asked";
  EXPECT_LE(asks, kMostAsks);
}

// Whether process `pid` is in the system call `number` now (Linux).
bool in_system_call(pid_t pid, long number) {
  const std::optional<std::string> now = read_bytes("/proc/" + std::to_string(pid) + "/syscall");
  if (!now) return false;
  return now->rfind(std::to_string(number) + " ", 0) == 0;
}

// Standard output a pipe the parent made non-blocking, full when the
// program writes: the text is waited for as for a slow terminal and
// arrives once the reader takes what was there, rather than being dropped
// at the first EAGAIN. No terminal at all, so standard output is the only
// writing and the only wait.
TEST(NonBlockingStandardOutput, IsWaitedForNotDropped) {
  if (!fs::exists("/proc/self/syscall")) GTEST_SKIP() << "needs /proc/<pid>/syscall";
  const std::string card_text = "\r\n\r\n\r\n\r\n" + std::string(16, ' ');
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  // Full to the last byte, so that not even the text's first byte fits.
  std::size_t filled = 0;
  const std::string page(4096, 'x');
  for (std::size_t chunk : {page.size(), std::size_t{1}}) {
    while (::write(ends[1], page.data(), chunk) > 0) filled += chunk;
  }
  ASSERT_GT(filled, 0u);
  TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal
    ::dup2(ends[1], STDOUT_FILENO);
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, STDIN_FILENO);
    ::dup2(none, STDERR_FILENO);
    ::close(ends[0]);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    char* argv[] = {const_cast<char*>(kCardletPath), nullptr};
    char no_pause[] = "GRIDLET_NO_PAUSE=1";
    char path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {no_pause, path, nullptr};
    ::execve(kCardletPath, argv, envp);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(ends[1]);
  // Until the program waits for room, or has given up and ended.
  const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (in_system_call(pid, SYS_pselect6)) break;
    ::usleep(1000);
  }
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  if (!ended) ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_GE(got.size(), filled);
  EXPECT_EQ(got.substr(filled), card_text);
}

}  // namespace
}  // namespace e2e

// SPDX-License-Identifier: MIT
// The programs among the shell's jobs and the signals users send: only the
// job in the terminal's foreground draws or changes modes; stopped output,
// a hung-up terminal and a closed standard output change nothing the run
// reports; GRIDLET_NO_PAUSE skips the pauses.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_paths.h"
#include "tests/e2e/capture.h"
#include "tests/e2e/checks.h"
#include "tests/e2e/process.h"
#include "tests/e2e/terminal.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"

namespace e2e {
namespace {

using support::read_bytes;
using support::TempDir;
using support::write_bytes;

namespace fs = std::filesystem;

constexpr const char* kPause = "title_card_pause.txt";
constexpr const char* kAfter = "title_card_after.txt";
constexpr int kSignalBase = 128;
// The rows a shell's few lines fill after the screen is cleared; a
// program that moved the cursor to its own last row sends them lower.
constexpr int kShellRows = 12;
constexpr std::chrono::milliseconds kLook{50};

std::string coloured(const TermScreen& screen) { return render(screen); }

std::string row_text(const TermScreen& screen, int row) {
  std::string line;
  for (int col = 0; col < kColumns; ++col) {
    const char32_t ch = screen.at(row, col).ch;
    line += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool shows(const TermScreen& screen, const std::string& text) {
  for (int row = 0; row < kRows; ++row) {
    if (row_text(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether process `pid` has ended (gone, or a zombie its shell has not
// collected yet). Read with plain calls: the file can vanish mid-read.
bool has_ended(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buffer[512];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got <= 0) return true;
  const std::string stat(buffer, static_cast<std::size_t>(got));
  const std::size_t after_name = stat.rfind(')');
  return after_name == std::string::npos || stat.compare(after_name, 3, ") Z") == 0;
}

bool await_end_of(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!has_ended(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kLook);
  }
  return true;
}

// The call `pid` waits in, as /proc/<pid>/syscall has it: its number and
// first three arguments (for a wait: which descriptors it waits to read or
// to write); empty while it runs. Nothing where the system does not say.
std::optional<std::string> waiting_in(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  if (!in) return std::nullopt;
  std::string number, first, second, third;
  if (!(in >> number >> first >> second >> third)) return std::string();
  return number + " " + first + " " + second + " " + third;
}

// Waits until `pid` waits in a call other than `other` (empty: in any),
// the same at two looks in a row; the call, or nothing where the system
// does not say or the patience runs out.
std::optional<std::string> await_waiting(int pid, const std::string& other) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::optional<std::string> before;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> now = waiting_in(pid);
    if (!now) return std::nullopt;
    if (!now->empty() && *now != other && now == before) return now;
    before = now;
    std::this_thread::sleep_for(kLook);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Cardlet among a shell's jobs

struct Shell {
  const char* name;
  std::vector<std::string> command;
  // Ends the stopped job %1 as a user would: bash and zsh continue a job
  // they send TERM to; dash leaves that to the user.
  const char* kill_stopped;
};

const Shell kShells[] = {
    {"Dash", {"dash", "-i"}, "kill %1; kill -CONT %1"},
    {"Bash", {"bash", "--norc", "--noprofile", "-i"}, "kill %1"},
    {"Zsh", {"zsh", "-f", "-i", "+o", "promptsp"}, "kill %1"},
};

// What the user does with the job stopped by Ctrl-Z.
enum class Then { kill_it, background, continue_it, background_with_tostop };

struct JobCase {
  const char* name;
  Then then;
};

const JobCase kJobCases[] = {
    {"KilledWhileStopped", Then::kill_it},
    {"ContinuedInTheBackground", Then::background},
    {"ContinuedBySignal", Then::continue_it},
    {"ContinuedInTheBackgroundWithTostop", Then::background_with_tostop},
};

struct JobRun {
  Shell shell;
  JobCase job;
};

void PrintTo(const JobRun& run, std::ostream* out) { *out << run.shell.name << run.job.name; }

std::vector<JobRun> all_job_runs() {
  std::vector<JobRun> runs;
  for (const Shell& shell : kShells) {
    for (const JobCase& job : kJobCases) runs.push_back({shell, job});
  }
  return runs;
}

class InAShell : public ::testing::Test {
 protected:
  void start(const Shell& shell) {
    Launch launch;
    launch.program = shell.command;
    launch.directory = dir_.path();
    // The command lines typed name the programs by variables: a line
    // editor in the C locale (zsh's) garbles a path's non-ASCII letters.
    launch.environment = {"PS1=$ ", std::string("E2E_CARDLET=") + kCardletPath,
                          std::string("E2E_GRIDLET=") + kGridletPath,
                          std::string("E2E_DRIVER=") + CONSOLE_DRIVER};
    terminal_ = std::make_unique<Terminal>(launch);
  }

  // Runs a command line in the shell and waits for the file it writes.
  std::string written_by(const std::string& command, const char* file) const {
    return terminal_->written_by(command, dir_.path() / file);
  }

  // Starts Cardlet as the shell's job and waits for its card; its pid.
  int start_cardlet() const {
    const fs::path pid_file = dir_.path() / "cardlet.pid";
    terminal_->type("sh -c 'echo $$ > cardlet.pid; exec \"$0\"' \"$E2E_CARDLET\"");
    terminal_->press("Enter");
    const std::string pause = golden::read_golden(kPause);
    EXPECT_TRUE(same_picture(pause, terminal_->await_rendering(pause, coloured, false)));
    return std::atoi(read_bytes(pid_file).value_or("0").c_str());
  }

  // Ctrl-Z, and the shell's prompt back.
  void stop_job() const {
    terminal_->press("C-z");
    written_by("echo stopped", "stopped.txt");
  }

  void run_line(const std::string& line) const {
    terminal_->type(line);
    terminal_->press("Enter");
  }

  // Clears the screen from the shell, so that whatever comes after is seen
  // on its own.
  void clear_screen() const { written_by("printf '\\033[H\\033[2J'; echo cleared", "cleared.txt"); }

  // The shell writes a line of its own and the screen as it then shows.
  TermScreen after_marker() const {
    run_line("echo mark$((6*7))");
    return terminal_->await([](const TermScreen& screen) { return shows(screen, "mark42"); });
  }

  // A shell the machine lacks skips the test, naming it.
  static void skip_without(const Shell& shell) {
    if (!on_path(shell.command.front())) GTEST_SKIP() << "needs " << shell.command.front();
  }

  TempDir dir_;
  std::unique_ptr<Terminal> terminal_;
};

class CardletAsAJob : public InAShell, public ::testing::WithParamInterface<JobRun> {
 protected:
  void SetUp() override { skip_without(GetParam().shell); }
};

// Whatever becomes of the stopped job, it draws nothing more and leaves
// the shell's screen and modes alone: no colour appears, the shell's lines
// stay at the top where it wrote them, and its modes are as they were.
TEST_P(CardletAsAJob, OutOfTheForegroundItNeitherDrawsNorChangesModes) {
  const JobRun& run = GetParam();
  start(run.shell);
  if (run.job.then == Then::background_with_tostop) run_line("stty tostop");
  const std::string modes = written_by("stty -g", "before.txt");
  ASSERT_FALSE(modes.empty());
  const int pid = start_cardlet();
  ASSERT_GT(pid, 0);
  stop_job();
  EXPECT_EQ(written_by("stty -g", "stopped.txt"), modes);
  clear_screen();

  switch (run.job.then) {
    case Then::kill_it: run_line(run.shell.kill_stopped); break;
    case Then::background:
    case Then::background_with_tostop: run_line("bg"); break;
    case Then::continue_it: run_line("kill -CONT %1"); break;
  }
  ASSERT_TRUE(await_end_of(pid)) << "Cardlet did not end in the background";

  const TermScreen screen = after_marker();
  EXPECT_TRUE(shows(screen, "mark42"));
  EXPECT_TRUE(no_colour_anywhere(screen));
  for (int row = kShellRows; row < kRows; ++row) {
    EXPECT_EQ(row_text(screen, row), "") << "row " << row + 1;
  }
  EXPECT_EQ(written_by("stty -g", "after.txt"), modes);
}

INSTANTIATE_TEST_SUITE_P(Shells, CardletAsAJob, ::testing::ValuesIn(all_job_runs()),
                         [](const auto& info) {
                           return std::string(info.param.shell.name) + info.param.job.name;
                         });

class ProgramInAShell : public InAShell, public ::testing::WithParamInterface<Shell> {
 protected:
  void SetUp() override { skip_without(GetParam()); }
};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

// Sent to the background and brought back: the screen comes back whole.
// A shell's fg of a running job sends no signal, so this is also how a
// job started in the background takes the terminal. The console's own
// test program pauses for a minute, so that it is surely still in its
// pause when brought back however slow the machine.
TEST_P(ProgramInAShell, BroughtBackFromTheBackgroundItDrawsAgain) {
  for (const bool started_in_background : {false, true}) {
    SCOPED_TRACE(started_in_background ? "started with &" : "stopped, then bg; fg");
    start(GetParam());
    const fs::path pid_file = dir_.path() / "driver.pid";
    fs::remove(pid_file);
    const std::string command =
        "sh -c 'echo $$ > driver.pid; exec \"$0\" linger' \"$E2E_DRIVER\"";
    if (started_in_background) {
      clear_screen();
      run_line(command + " &");
      terminal_->await([&](const TermScreen&) { return read_bytes(pid_file).has_value(); });
    } else {
      run_line(command);
      terminal_->await([](const TermScreen& screen) { return shows(screen, "driver ready"); });
      stop_job();
      clear_screen();
    }
    const int pid = std::atoi(read_bytes(pid_file).value_or("0").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(shows(terminal_->look(), "driver ready"));
    run_line(started_in_background ? "fg" : "bg; fg");
    const TermScreen back =
        terminal_->await([](const TermScreen& screen) { return shows(screen, "driver ready"); });
    EXPECT_TRUE(shows(back, "driver ready"));
    EXPECT_FALSE(has_ended(pid));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(await_end_of(pid));
    terminal_->press("C-u");
    EXPECT_TRUE(modes_restored(written_by("stty -a", "after.txt")));
    fs::remove(dir_.path() / "after.txt");
    fs::remove(dir_.path() / "stopped.txt");
    fs::remove(dir_.path() / "cleared.txt");
  }
}

// The modes the user sets while the job is stopped are the ones it hands
// back at its end.
TEST_P(ProgramInAShell, ModesChangedWhileStoppedSurviveItsEnd) {
  start(GetParam());
  const int pid = start_cardlet();
  ASSERT_GT(pid, 0);
  stop_job();
  const std::string wanted = written_by("stty intr ^K -ixon; stty -g", "wanted.txt");
  ASSERT_FALSE(wanted.empty());
  run_line("fg");
  ASSERT_TRUE(await_end_of(pid));
  EXPECT_EQ(written_by("stty -g", "after.txt"), wanted);
}

// Gridlet failing while in the background: nobody sees its message, so
// the reason goes to standard error, and the shell's screen stays as it is.
TEST_P(ProgramInAShell, GridletFailingInTheBackgroundTellsStandardError) {
  start(GetParam());
  run_line("sh -c 'echo $$ > gridlet.pid; exec \"$0\" 2>err.txt' \"$E2E_GRIDLET\"");
  const std::string pause = golden::read_golden(kPause);
  EXPECT_TRUE(same_picture(pause, terminal_->await_rendering(pause, coloured, false)));
  const int pid = std::atoi(read_bytes(dir_.path() / "gridlet.pid").value_or("0").c_str());
  ASSERT_GT(pid, 0);
  stop_job();
  clear_screen();
  run_line("bg");
  ASSERT_TRUE(await_end_of(pid));
  const TermScreen screen = after_marker();
  EXPECT_TRUE(no_colour_anywhere(screen));
  EXPECT_EQ(read_bytes(dir_.path() / "err.txt"),
            "gridlet: function.dat: cannot open: No such file or directory\n");
}

// Detached into a session of its own (setsid), with the shell's terminal
// as its standard output: it draws there, but the terminal is not its
// controlling one, so its modes are the shell's and the program's never
// replace them, whatever the shell set meanwhile (a line editor's raw
// modes at the prompt, the cooked ones for the next command).
TEST_P(ProgramInAShell, DetachedBySetsidLeavesTheShellsModes) {
  if (!on_path("setsid")) GTEST_SKIP() << "needs setsid";
  start(GetParam());
  const std::string modes = written_by("stty -g", "before.txt");
  ASSERT_FALSE(modes.empty());
  run_line("setsid sh -c 'echo $$ > cardlet.pid; exec \"$0\"' \"$E2E_CARDLET\"");
  terminal_->await(
      [&](const TermScreen&) { return read_bytes(dir_.path() / "cardlet.pid").has_value(); });
  const int pid = std::atoi(read_bytes(dir_.path() / "cardlet.pid").value_or("0").c_str());
  ASSERT_GT(pid, 0);
  // The next command runs, in the shell's modes for it, while the
  // program ends.
  run_line("while [ ! -e ended ]; do sleep 0.1; done");
  ASSERT_TRUE(await_end_of(pid));
  write_bytes(dir_.path() / "ended", "");
  EXPECT_EQ(written_by("stty -g", "after.txt"), modes);
}

// A script that starts the program in the background and ends first: the
// shell takes the foreground back without a stop, having saved the modes
// the program set as the job's. The program, ending in the background,
// hands back its modes, which are still on the terminal.
TEST_P(ProgramInAShell, LeftInTheBackgroundByItsScriptItHandsTheModesBack) {
  start(GetParam());
  const std::string modes = written_by("stty -g", "before.txt");
  ASSERT_FALSE(modes.empty());
  // The script ends once the program's modes are on the terminal (looked
  // at for up to ten seconds), in the program's pause.
  run_line(
      "sh -c 'm=$(stty -g); \"$0\" & echo $! > cardlet.pid; i=0; "
      "while [ \"$(stty -g)\" = \"$m\" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done' "
      "\"$E2E_CARDLET\"; while [ ! -e ended ]; do sleep 0.1; done");
  terminal_->await(
      [&](const TermScreen&) { return read_bytes(dir_.path() / "cardlet.pid").has_value(); });
  const int pid = std::atoi(read_bytes(dir_.path() / "cardlet.pid").value_or("0").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(await_end_of(pid));
  write_bytes(dir_.path() / "ended", "");
  EXPECT_EQ(written_by("stty -g", "after.txt"), modes);
}

INSTANTIATE_TEST_SUITE_P(Shells, ProgramInAShell, ::testing::ValuesIn(kShells),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Signals

// Output stopped (Ctrl-S) while a frame goes out: an ending signal still
// ends the program at once, and the modes are handed back.
TEST(CardletStoppedOutput, EndsOnTerminateWhileAFrameWaits) {
  TempDir dir;
  Launch launch;
  launch.program = {kCardletPath};
  launch.directory = dir.path();
  Terminal terminal(launch);
  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  // The pause's wait, then, once output is stopped, a repaint, which the
  // stopped output holds up: the program waits in another call, for the
  // terminal. Where the system does not tell the calls apart, the signal
  // goes at once.
  const std::optional<std::string> pausing = await_waiting(terminal.program_pid(), "");
  terminal.press("C-s");
  terminal.resize(70, 20);
  if (pausing) {
    EXPECT_TRUE(await_waiting(terminal.program_pid(), *pausing));
  }
  ASSERT_EQ(::kill(terminal.program_pid(), SIGTERM), 0);
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, kSignalBase + SIGTERM);
  EXPECT_TRUE(modes_restored(end.stty));
  terminal.press("C-q");
}

// Sent by another process, SIGXFSZ ends Gridlet as any ending signal
// does; only the one a write over the size limit raises is a write error.
TEST(GridletSignal, FileSizeSignalFromAnotherProcessEndsTheRun) {
  TempDir dir;
  Launch launch;
  launch.program = {kGridletPath};
  launch.directory = dir.path();
  launch.afterwards = "printf X";
  Terminal terminal(launch);
  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  ASSERT_EQ(::kill(terminal.program_pid(), SIGXFSZ), 0);
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, kSignalBase + SIGXFSZ);
  EXPECT_TRUE(modes_restored(end.stty));
  const TermScreen screen = terminal.await([](const TermScreen& s) { return shows(s, "X"); });
  EXPECT_TRUE(shows(screen, "X"));
}

// ---------------------------------------------------------------------------
// Standard output and standard error

const std::string kData = [] {
  std::string text = "a heading line\r\n";
  for (int i = 1; i <= 30; ++i) text += std::to_string(i) + ".5\r\n";
  return text;
}();

struct PipeCase {
  const char* name;
  bool with_data;
  int status;
};

void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class GridletIntoAClosedPipe : public ::testing::TestWithParam<PipeCase> {};

// `gridlet | true`: the reader is gone before Gridlet's standard output
// goes out at its end; the exit status is still the run's own.
TEST_P(GridletIntoAClosedPipe, KeepsItsExitStatus) {
  const PipeCase& c = GetParam();
  TempDir dir;
  if (c.with_data) write_bytes(dir.path() / "function.dat", kData);
  Launch launch;
  launch.program = {"sh", "-c", "{ \"$0\"; echo $? > status.txt; } | true", kGridletPath};
  launch.directory = dir.path();
  Terminal terminal(launch);
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(read_bytes(dir.path() / "status.txt"), std::to_string(c.status) + "\n");
  if (c.with_data) {
    const std::string table = read_bytes(dir.path() / "function.txt").value_or("");
    EXPECT_NE(table.find("3.05e+01"), std::string::npos) << table;
  }
  EXPECT_TRUE(modes_restored(end.stty));
}

INSTANTIATE_TEST_SUITE_P(Runs, GridletIntoAClosedPipe,
                         ::testing::Values(PipeCase{"Success", true, 0},
                                           PipeCase{"Failure", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal that hangs up during the message (the window closed on a run
// under nohup): the reason is on standard error.
TEST(GridletHungUp, TellsStandardErrorWhenTheTerminalIsGone) {
  TempDir dir;
  write_bytes(dir.path() / "function.dat", kData);
  fs::create_directory(dir.path() / "function.txt");
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGHUP, SIG_IGN);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C", 1);
    ::execl(kGridletPath, kGridletPath, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The message is on the terminal: the red frame's colour has come.
  std::string sent;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (sent.find("\xE2\x95\x94") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    sent.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_NE(sent.find("\xE2\x95\x94"), std::string::npos) << "no frame drawn";
  ::close(master);  // the window closes
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_bytes(dir.path() / "err.txt"),
            "gridlet: function.txt: cannot open: Is a directory\n");
}

// ---------------------------------------------------------------------------
// GRIDLET_NO_PAUSE

struct NoPause {
  const char* name;
  const char* program;
  const char* last;  // the golden screen the run ends on, or null
};

void PrintTo(const NoPause& c, std::ostream* out) { *out << c.name; }

class WithoutPauses : public ::testing::TestWithParam<NoPause> {};

// The screens and files are those of a run with its pauses.
TEST_P(WithoutPauses, EndsOnTheSameScreen) {
  const NoPause& c = GetParam();
  TempDir dir;
  write_bytes(dir.path() / "function.dat", kData);
  Launch launch;
  launch.program = {c.program};
  launch.directory = dir.path();
  launch.environment = {"GRIDLET_NO_PAUSE=1"};
  Terminal terminal(launch);
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
  const TermScreen screen = terminal.look();
  if (c.last != nullptr) {
    const std::string last = golden::read_golden(c.last);
    EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, false)));
  } else {
    EXPECT_TRUE(shows(screen, "function.txt")) << "no final message";
    EXPECT_NE(read_bytes(dir.path() / "function.txt").value_or("").find("3.05e+01"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, WithoutPauses,
                         ::testing::Values(NoPause{"Cardlet", kCardletPath, kAfter},
                                           NoPause{"Gridlet", kGridletPath, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

// SPDX-License-Identifier: MIT
// --help, -h and --version: each program prints its text to standard
// output and ends at once, with nothing drawn and no file touched; an
// option it does not know ends it with status 2; any other command line
// runs the program as if it had none.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_paths.h"
#include "tests/e2e/capture.h"
#include "tests/e2e/checks.h"
#include "tests/e2e/process.h"
#include "tests/e2e/terminal.h"
#include "tests/support/files.h"

namespace e2e {
namespace {

using support::read_bytes;
using support::TempDir;
using support::write_bytes;

namespace fs = std::filesystem;

constexpr const char* kResult = "function.txt";
constexpr const char* kOut = "out.txt";
constexpr const char* kOlderTable = "an older table\r\n";
// What the title card writes through standard output first.
constexpr const char* kCardLineEnds = "\r\n\r\n\r\n\r\n";

struct Question {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string answer_starts;  // the first line of the text, line end included
};

void PrintTo(const Question& question, std::ostream* out) { *out << question.name; }

const std::string kGridletUsage = "Usage: gridlet [--help | --version]\n";
const std::string kCardletUsage = "Usage: cardlet [--help | --version]\n";
const std::string kGridletVersion = std::string("gridlet ") + PROGRAMS_VERSION + "\n";
const std::string kCardletVersion = std::string("cardlet ") + PROGRAMS_VERSION + "\n";

// Alone, and anywhere among other arguments, where the first option wins.
const Question kQuestions[] = {
    {"GridletHelp", kGridletPath, {"--help"}, kGridletUsage},
    {"GridletH", kGridletPath, {"-h"}, kGridletUsage},
    {"GridletVersion", kGridletPath, {"--version"}, kGridletVersion},
    {"CardletHelp", kCardletPath, {"--help"}, kCardletUsage},
    {"CardletH", kCardletPath, {"-h"}, kCardletUsage},
    {"CardletVersion", kCardletPath, {"--version"}, kCardletVersion},
    {"GridletHelpBeforeVersion", kGridletPath, {"--help", "--version"}, kGridletUsage},
    {"GridletVersionBeforeHelp", kGridletPath, {"--version", "-h"}, kGridletVersion},
    {"GridletHTwice", kGridletPath, {"-h", "-h"}, kGridletUsage},
    {"GridletHRunTogether", kGridletPath, {"-hh"}, kGridletUsage},
    {"GridletVersionBeforeAnArgument", kGridletPath, {"--version", "x"}, kGridletVersion},
    {"GridletHelpAfterAnArgument", kGridletPath, {"function.dat", "--help"}, kGridletUsage},
    {"GridletHelpBeforeAnUnknownOne", kGridletPath, {"--help", "-q"}, kGridletUsage},
    {"CardletHelpAfterDash", kCardletPath, {"-", "-h"}, kCardletUsage},
    {"CardletHelpWithAFile", kCardletPath, {"-h", "function.dat"}, kCardletUsage},
    {"CardletVersionAfterWords", kCardletPath, {"a", "b", "--version", "--help"}, kCardletVersion},
};

Launch asking(const Question& question, const TempDir& dir) {
  Launch launch;
  launch.program = {question.program};
  launch.program.insert(launch.program.end(), question.arguments.begin(), question.arguments.end());
  launch.directory = dir.path();
  return launch;
}

// The screen exactly as the terminal started: every cell blank in the
// terminal's own colours, the cursor home.
::testing::AssertionResult untouched(const TermScreen& screen) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const TermCell& cell = screen.at(row, col);
      if (cell.ch != U' ' || cell.fg_form != ColourForm::none || cell.bg_form != ColourForm::none) {
        return ::testing::AssertionFailure()
               << "cell at row " << row + 1 << ", column " << col + 1 << " was drawn";
      }
    }
  }
  if (screen.cursor_row != 1 || screen.cursor_col != 1) {
    return ::testing::AssertionFailure()
           << "the cursor moved to row " << screen.cursor_row << ", column " << screen.cursor_col;
  }
  return ::testing::AssertionSuccess();
}

std::string row_text(const TermScreen& screen, int row) {
  std::string text;
  for (int col = 0; col < kColumns; ++col) {
    const char32_t ch = screen.at(row, col).ch;
    text += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The lines of `text`, which ends in a line feed.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class Answers : public ::testing::TestWithParam<Question> {};

TEST_P(Answers, PrintedToARedirectedOutputWithNothingDrawnAndNoFileTouched) {
  const Question& question = GetParam();
  TempDir dir;
  write_bytes(dir.path() / kResult, kOlderTable);
  Launch launch = asking(question, dir);
  launch.stdout_to = kOut;
  Terminal terminal(launch);

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(untouched(terminal.look()));
  EXPECT_TRUE(modes_restored(end.stty));

  const std::string out = read_bytes(dir.path() / kOut).value_or("");
  EXPECT_EQ(out.substr(0, question.answer_starts.size()), question.answer_starts);
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape sequence in " << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << "DOS line ends in " << out;
  EXPECT_EQ(read_bytes(dir.path() / kResult), kOlderTable);
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{kResult, kOut}));
}

TEST_P(Answers, PrintedOnTheTerminalAsPlainText) {
  const Question& question = GetParam();
  std::vector<std::string> argv = {question.program};
  argv.insert(argv.end(), question.arguments.begin(), question.arguments.end());
  const Finished piped = run(argv, {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(piped.status, 0);
  TempDir dir;
  Terminal terminal(asking(question, dir));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
  const TermScreen screen = terminal.look();
  // The same text as through a pipe, its end on the screen's last rows
  // when it is longer than the screen, the cursor on the row after it.
  std::vector<std::string> lines = text_lines(piped.out);
  lines.emplace_back();
  if (lines.size() > kRows) lines.erase(lines.begin(), lines.end() - kRows);
  lines.resize(kRows);
  for (int row = 0; row < kRows; ++row) {
    EXPECT_EQ(row_text(screen, row), lines[static_cast<std::size_t>(row)]) << "row " << row + 1;
  }
  EXPECT_TRUE(no_colour_anywhere(screen));
  EXPECT_TRUE(no_attributes(screen));
}

INSTANTIATE_TEST_SUITE_P(Questions, Answers, ::testing::ValuesIn(kQuestions),
                         [](const auto& info) { return std::string(info.param.name); });

struct Named {
  const char* path;
  std::string name;
};

const Named kPrograms[] = {{kGridletPath, "gridlet"}, {kCardletPath, "cardlet"}};

// --version as GNU programs print it: the name and version, then the
// copyright, the licence and the warranty disclaimed.
TEST(Version, NamesTheCopyrightTheLicenceAndNoWarranty) {
  for (const Named& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Finished done = run({program.path, "--version"}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(done.status, 0);
    const std::vector<std::string> lines = text_lines(done.out);
    ASSERT_EQ(lines.size(), 5u) << done.out;
    EXPECT_EQ(lines[0], program.name + " " + PROGRAMS_VERSION);
    EXPECT_EQ(lines[1], "Copyright (C) 2026 the Gridlet and Cardlet authors");
    EXPECT_EQ(lines[2].rfind("License MIT: <https://", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "This is free software: you are free to change and redistribute it.");
    EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
  }
}

// --help ends by telling where the manual is.
TEST(Help, EndsWithTheManualPage) {
  for (const Named& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Finished done = run({program.path, "--help"}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(done.status, 0);
    const std::vector<std::string> lines = text_lines(done.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "The manual page: man " + program.name);
  }
}

// Standard output that refuses the text: a failure, said on standard error.
TEST(FullStandardOutput, FailsTheAnswer) {
  for (const char* program : {kGridletPath, kCardletPath}) {
    for (const char* argument : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + argument);
      const Finished done = run({"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", program, argument},
                                {"PATH=/usr/bin:/bin"});
      EXPECT_EQ(done.status, 1);
      EXPECT_NE(done.err.find("standard output"), std::string::npos) << done.err;
    }
  }
}

// The program with standard output on a pipe whose reader has already
// gone, and standard error to a pipe read here, or to the same closed pipe.
Finished run_into_closed_pipe(const std::vector<std::string>& argv, bool error_too) {
  Finished done;
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return done;
  ::close(out[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(error_too ? out[1] : err[1], STDERR_FILENO);
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, STDIN_FILENO);
    // The default action, whatever this test's runner set.
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;) {
    done.err.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return done;
}

// A reader gone before the text comes: exit status 1 and the reason on
// standard error, as for a full disk, not a death by SIGPIPE; with
// standard error on the same pipe, the status alone says it.
TEST(ClosedPipe, FailsTheAnswer) {
  for (const char* program : {kGridletPath, kCardletPath}) {
    for (const char* argument : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + argument);
      const Finished done = run_into_closed_pipe({program, argument}, false);
      EXPECT_EQ(done.status, 1);
      EXPECT_NE(done.err.find("standard output: Broken pipe"), std::string::npos) << done.err;
      EXPECT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
      EXPECT_EQ(run_into_closed_pipe({program, argument}, true).status, 1);
    }
  }
}

// An option the program does not know: exit status 2, one line on
// standard error that names it and points to --help, nothing drawn and
// no file touched.
struct Refused {
  const char* name;
  std::vector<std::string> argv;
  const char* option;  // the one the line names
};

void PrintTo(const Refused& refused, std::ostream* out) { *out << refused.name; }

const Refused kRefused[] = {
    {"GridletMistypedVersion", {kGridletPath, "--verison"}, "--verison"},
    {"GridletUpperCaseHelp", {kGridletPath, "--HELP"}, "--HELP"},
    {"GridletVersionPrefix", {kGridletPath, "--vers"}, "--vers"},
    {"GridletShortOption", {kGridletPath, "-x"}, "-x"},
    {"GridletAfterAnArgument", {kGridletPath, "function.dat", "--force"}, "--force"},
    {"GridletBeforeHelp", {kGridletPath, "-q", "--help"}, "-q"},
    {"GridletBeforeVersion", {kGridletPath, "x", "--bogus", "--version"}, "--bogus"},
    {"GridletRunTogether", {kGridletPath, "-xh"}, "-x"},
    {"GridletHelpWithAValue", {kGridletPath, "--help=all"}, "--help=all"},
    // A letter of more than one byte is named whole, as typed.
    {"GridletCyrillicLong", {kGridletPath, "--Привет"}, "--Привет"},
    {"GridletCyrillicShort", {kGridletPath, "-Пx"}, "-П"},
    {"CardletShortOption", {kCardletPath, "-v"}, "-v"},
    {"CardletFirstOfTwo", {kCardletPath, "--colour", "--quiet"}, "--colour"},
};

class UnknownOption : public ::testing::TestWithParam<Refused> {};

TEST_P(UnknownOption, EndsWithStatus2AndALineOnStandardError) {
  const Refused& refused = GetParam();
  TempDir dir;
  write_bytes(dir.path() / kResult, kOlderTable);
  write_bytes(dir.path() / "function.dat", "");
  Launch launch;
  launch.program = {"sh", "-c", "exec \"$@\" 2>err.txt", "sh"};
  launch.program.insert(launch.program.end(), refused.argv.begin(), refused.argv.end());
  launch.directory = dir.path();
  launch.stdout_to = kOut;
  Terminal terminal(launch);

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 2);
  EXPECT_TRUE(untouched(terminal.look()));
  EXPECT_TRUE(modes_restored(end.stty));
  const std::string name = fs::path(refused.argv[0]).filename().string();
  EXPECT_EQ(
      read_bytes(dir.path() / "err.txt"),
      name + ": " + refused.option + ": unknown option; " + name + " --help lists the options\n");
  EXPECT_EQ(read_bytes(dir.path() / kOut), "");
  EXPECT_EQ(read_bytes(dir.path() / kResult), kOlderTable);
  EXPECT_EQ(read_bytes(dir.path() / "function.dat"), "");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UnknownOption, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Not a question: the run goes ahead as with no arguments, title card first.
struct OtherCommandLine {
  const char* name;
  std::vector<std::string> argv;
  int status;  // Gridlet finds no function.dat
};

void PrintTo(const OtherCommandLine& line, std::ostream* out) { *out << line.name; }

const OtherCommandLine kOtherCommandLines[] = {
    // "-" is an argument like any other, and after "--" nothing is an option.
    {"GridletDash", {kGridletPath, "-"}, 1},
    {"GridletAfterTheEndOfOptions", {kGridletPath, "--", "--verison"}, 1},
    {"CardletHelpAfterTheEndOfOptions", {kCardletPath, "x", "--", "--help", "-h"}, 0},
    {"CardletWord", {kCardletPath, "help"}, 0},
};

class NotAQuestion : public ::testing::TestWithParam<OtherCommandLine> {};

TEST_P(NotAQuestion, RunsAsWithoutArguments) {
  const OtherCommandLine& line = GetParam();
  TempDir dir;
  Launch launch;
  launch.program = line.argv;
  launch.directory = dir.path();
  launch.stdout_to = kOut;
  Terminal terminal(launch);

  EXPECT_EQ(terminal.await_ending().status, line.status);
  const std::string out = read_bytes(dir.path() / kOut).value_or("");
  const std::string card_line_ends = kCardLineEnds;
  EXPECT_EQ(out.substr(0, card_line_ends.size()), card_line_ends);
  EXPECT_FALSE(fs::exists(dir.path() / kResult));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, NotAQuestion, ::testing::ValuesIn(kOtherCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

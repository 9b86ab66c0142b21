// SPDX-License-Identifier: MIT
#include "#3/HELP.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/backend.h"
#include "#3/help_platform.h"
#include "system/standard_error.h"

namespace {

constexpr const char* kGridletUsage =
    "Usage: gridlet [--help | --version]\n"
    "\n"
    "Reads function.dat in the current directory and writes function.txt beside\n"
    "it: four of its six text lines as a heading, then its thirty numbers as a\n"
    "framed table of five rows and six columns, each number in scientific\n"
    "notation with at most four decimals. Both files are DOS text in code page\n"
    "866, or both in UTF-8 when function.dat is. The run opens with a\n"
    "three-second title card and reports the outcome in a framed message, on an\n"
    "80x25 screen of its own on the terminal; with no terminal, a failure is\n"
    "told on standard error.\n"
    "\n"
    "Files:\n"
    "  function.dat   read: six text lines (heading lines 1 to 4, the row\n"
    "                 separator, the closing line), then thirty numbers\n"
    "                 separated by white space, row by row\n"
    "  function.txt   created or replaced: fourteen lines ending in CR LF\n"
    "\n"
    "Exit status:\n"
    "  0  the table is in function.txt\n"
    "  1  function.dat could not be opened or read, or function.txt could not\n"
    "     be created or written\n"
    "  2  an option it does not know; nothing is drawn or written\n"
    "\n"
    "Environment:\n"
    "  GRIDLET_NO_PAUSE  set to a non-empty value: no pauses, for scripts\n"
    "\n"
    "Options, anywhere among the arguments; the first one answers:\n"
    "  -h, --help     print this text and exit\n";

constexpr const char* kCardletUsage =
    "Usage: cardlet [--help | --version]\n"
    "\n"
    "Shows the coloured title card that Gridlet opens with for three seconds,\n"
    "on an 80x25 screen of its own on the terminal, then clears the screen and\n"
    "leaves the cursor at its top left. Reads and writes no file.\n"
    "\n"
    "Exit status:\n"
    "  0  after the card; a signal that ends the run early gives its own\n"
    "     status, the terminal restored\n"
    "  2  an option it does not know; nothing is drawn\n"
    "\n"
    "Environment:\n"
    "  GRIDLET_NO_PAUSE  set to a non-empty value: the card is not waited on\n"
    "\n"
    "Options, anywhere among the arguments; the first one answers:\n"
    "  -h, --help     print this text and exit\n";

// The rest of the options, after the system's own spelling of --help.
constexpr const char* kMoreOptions =
    "      --version  print the version and licence and exit\n"
    "Any other option is refused; after \"--\" nothing is an option; other\n"
    "arguments are ignored.\n"
    "\n";

// After the name and version, as GNU programs put it.
constexpr const char* kVersionNotice =
    "Copyright (C) 2026 the Gridlet and Cardlet authors\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr int kWriteFailed = 1;
constexpr int kUnknownOption = 2;

const char* name_of(Program program) { return program == Program::gridlet ? "gridlet" : "cardlet"; }

[[noreturn]] void print_and_exit(Program program, const char* text, bool with_version) {
  // A reader that has gone away is a text not printed, reported as a full
  // disk is, not a death by SIGPIPE.
  console::fail_writes_to_closed_pipes();
  errno = 0;
  if (with_version) {
    std::printf("%s %s\n%s", name_of(program), PROGRAMS_VERSION, kVersionNotice);
  } else {
    std::fputs(text, stdout);
    std::fputs(help_option_line(), stdout);
    std::fputs(kMoreOptions, stdout);
    std::fputs(further_reading(program), stdout);
  }
  // A full disk or a closed pipe must not pass for a printed text.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::string line = name_of(program);
    line += ": standard output: ";
    const int error = write_error(errno);
    line += error != 0 ? std::strerror(error) : "write error";
    sys::tell_standard_error(line);
    std::exit(kWriteFailed);
  }
  std::exit(0);
}

constexpr const char* kEndOfOptions = "--";
constexpr char kHelpLetter = 'h';

// What the command line asks, decided by its first option, as GNU programs
// read one: options may come anywhere among the other arguments, short
// ones may be run together (-hh), "--" ends the options and "-" alone is an
// argument like any other (by custom it stands for standard input). Long
// options are taken whole, never by a prefix, so that a mistyped one is
// refused rather than guessed at.
enum class Ask { nothing, help, version, unknown };

struct Question {
  Ask ask = Ask::nothing;
  // The option refused, as the line on standard error names it.
  std::string refused;
};

// `typed`: the argument as the user typed it, for the refusal.
Question long_option(const char* argument, const std::string& typed) {
  if (std::strcmp(argument, "--help") == 0) return {Ask::help, {}};
  if (std::strcmp(argument, "--version") == 0) return {Ask::version, {}};
  return {Ask::unknown, typed};
}

// The bytes of the character `text` begins with, in UTF-8: a letter typed
// is refused whole.
std::size_t first_character(const std::string& text) {
  std::size_t length = text.empty() ? 0 : 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) {
    ++length;
  }
  return length;
}

// A run of short options is read letter by letter, so its first letter
// decides: -h answers, any other is refused.
Question short_options(const char* argument, const std::string& typed) {
  if (argument[1] == kHelpLetter) return {Ask::help, {}};
  const std::string letters = typed.size() > 1 ? typed.substr(1) : std::string(argument + 1);
  return {Ask::unknown, "-" + letters.substr(0, first_character(letters))};
}

Question question_of(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, kEndOfOptions) == 0) break;
    if (is_help_option(argument)) return {Ask::help, {}};
    if (argument[0] != '-' || argument[1] == '\0') continue;
    const std::string typed = typed_argument(i, argument);
    return argument[1] == '-' ? long_option(argument, typed) : short_options(argument, typed);
  }
  return {};
}

[[noreturn]] void refuse(Program program, const std::string& option) {
  std::string line = name_of(program);
  line += ": ";
  line += option;
  line += ": unknown option; ";
  line += name_of(program);
  line += " --help lists the options";
  sys::tell_standard_error(line);
  std::exit(kUnknownOption);
}

}  // namespace

void answer_help(int argc, char** argv, Program program) {
  const Question question = question_of(argc, argv);
  switch (question.ask) {
    case Ask::nothing: return;
    case Ask::help:
      print_and_exit(program, program == Program::gridlet ? kGridletUsage : kCardletUsage, false);
    case Ask::version: print_and_exit(program, nullptr, true);
    case Ask::unknown: refuse(program, question.refused);
  }
}

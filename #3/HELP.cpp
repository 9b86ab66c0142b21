// SPDX-License-Identifier: MIT
#include "#3/HELP.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/backend.h"
#include "#3/help_platform.h"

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
    "Options, each alone:\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and licence and exit\n"
    "Any other option is refused; other arguments are ignored.\n"
    "\n";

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
    "Options, each alone:\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and licence and exit\n"
    "Any other option is refused; other arguments are ignored.\n"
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
    std::fputs(further_reading(program), stdout);
  }
  // A full disk or a closed pipe must not pass for a printed text.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: standard output: %s\n", name_of(program),
                 errno != 0 ? std::strerror(errno) : "write error");
    std::exit(kWriteFailed);
  }
  std::exit(0);
}

bool is_help(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool is_version(const char* argument) { return std::strcmp(argument, "--version") == 0; }

// What begins with "-" and is more than "-" alone, which by custom stands
// for standard input and so is an argument like any other.
bool is_option(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

constexpr const char* kEndOfOptions = "--";

// The first option the program does not know, or null; a mistyped
// --version must not run the program and overwrite its files. After "--"
// nothing is an option.
const char* unknown_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, kEndOfOptions) == 0) return nullptr;
    if (is_option(argument) && !is_help(argument) && !is_version(argument)) return argument;
  }
  return nullptr;
}

[[noreturn]] void refuse(Program program, const char* option) {
  console::fail_writes_to_closed_pipes();
  std::fprintf(stderr, "%s: %s: unknown option; %s --help lists the options\n", name_of(program),
               option, name_of(program));
  std::exit(kUnknownOption);
}

}  // namespace

void answer_help(int argc, char** argv, Program program) {
  if (const char* option = unknown_option(argc, argv)) refuse(program, option);
  if (argc != 2) return;
  const char* argument = argv[1];
  if (is_help(argument)) {
    print_and_exit(program, program == Program::gridlet ? kGridletUsage : kCardletUsage, false);
  }
  if (is_version(argument)) print_and_exit(program, nullptr, true);
}

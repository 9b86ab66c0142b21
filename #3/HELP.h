// SPDX-License-Identifier: MIT
// The programs' answers to --help and --version.
#pragma once

enum class Program { gridlet, cardlet };

// The first option anywhere in the arguments (before a "--") answers:
// `--help` or `-h` (or the system's own spelling, /? on DOS and Windows) prints the
// program's usage to standard output, `--version` its name and version,
// copyright and licence, and either ends the program, with status 0, or 1
// when standard output refused the text (a full disk, a closed pipe),
// before anything is drawn or any file is touched; an option it does not
// know ends it with status 2 and a line on standard error instead. A
// command line without options returns at once, its arguments ignored.
void answer_help(int argc, char** argv, Program program);

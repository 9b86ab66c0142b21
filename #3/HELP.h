// SPDX-License-Identifier: MIT
// The programs' answers to --help and --version.
#pragma once

enum class Program { gridlet, cardlet };

// With `--help` or `-h` as the only argument, prints the program's usage to
// standard output; with `--version`, its name and version, copyright and
// licence. Either way the program then ends, with status 0, or 1 when
// standard output refused the text (a full disk, a closed pipe), before
// anything is drawn or any file is touched. An option it does not know,
// anywhere before "--", ends it with status 2 and a line on standard error
// instead. Any other command line returns at once and stays ignored.
void answer_help(int argc, char** argv, Program program);

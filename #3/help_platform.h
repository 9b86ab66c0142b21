// SPDX-License-Identifier: MIT
// The part of the answers to --help and --version that depends on the
// system: one implementation per platform is built.
#pragma once

#include <string>

#include "#3/HELP.h"

// The usage text's last line: where to read more about `program`.
const char* further_reading(Program program);

// Whether `argument` asks for help in the system's own manner, as "/?"
// does on DOS and Windows: an option like --help, whose place it takes.
bool is_help_option(const char* argument);

// The usage text's line for that spelling, after --help's; empty where
// the system has none.
const char* help_option_line();

// Argument `index` of the command line, `argument` as the C runtime gave
// it, as the user typed it, in the character set sys::tell_standard_error
// takes.
std::string typed_argument(int index, const char* argument);
// The errno value a write to standard output failed with, given the C
// runtime's `error_number`: a reader gone away is EPIPE everywhere.
int write_error(int error_number);

// SPDX-License-Identifier: MIT
// The part of the answer to --help that depends on the system: one
// implementation per platform is built.
#pragma once

#include "#3/HELP.h"

// The usage text's last line: where to read more about `program`.
const char* further_reading(Program program);

// Whether `argument` asks for help in the system's own manner, as "/?"
// does on DOS: an option like --help, whose place it takes.
bool is_help_option(const char* argument);

// The usage text's line for that spelling, after --help's; empty where
// the system has none.
const char* help_option_line();

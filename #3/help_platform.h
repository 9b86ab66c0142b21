// SPDX-License-Identifier: MIT
// The part of the answer to --help that depends on the system: one
// implementation per platform is built.
#pragma once

#include "#3/HELP.h"

// The usage text's last line: where to read more about `program`.
const char* further_reading(Program program);

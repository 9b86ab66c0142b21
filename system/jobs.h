// SPDX-License-Identifier: MIT
// Job control as the terminal's owner sees it: which process group is in
// the terminal's foreground, and which session the terminal belongs to.
// On a POSIX system the kernel answers; a program that owns its whole
// display (a web page's terminal) is always in the foreground.
#pragma once

#include <sys/types.h>

namespace sys {

// This process's group.
pid_t own_group();

// The group in the foreground of the terminal on `fd`; -1 with errno set
// as tcgetpgrp(3) sets it (ENOTTY: not the process's controlling
// terminal). Async-signal-safe.
pid_t foreground_group(int fd);

// The session whose controlling terminal is on `fd`; -1 with errno set as
// tcgetsid(3) sets it.
pid_t terminal_session(int fd);

}  // namespace sys

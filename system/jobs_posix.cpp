// SPDX-License-Identifier: MIT
#include "system/jobs.h"

#include <termios.h>
#include <unistd.h>

namespace sys {

pid_t own_group() { return ::getpgrp(); }

pid_t foreground_group(int fd) { return ::tcgetpgrp(fd); }

pid_t terminal_session(int fd) { return ::tcgetsid(fd); }

}  // namespace sys

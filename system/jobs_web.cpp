// SPDX-License-Identifier: MIT
// A web page's terminal has one program, started by the page and the only
// one drawing on it: the page's terminal is its controlling terminal and
// the program is in its foreground for as long as it runs. emscripten's
// own answers say otherwise (group 0 in the foreground, no sessions at
// all), so they are not asked.
#include <errno.h>
#include <unistd.h>

#include "system/jobs.h"

namespace sys {

namespace {

// A terminal of the page's: any other descriptor is no terminal, and so
// no process's controlling terminal (errno as isatty(3) sets it then:
// ENOTTY, or EBADF for no descriptor at all).
bool on_page_terminal(int fd) {
  const int saved_errno = errno;
  if (::isatty(fd) == 0) return false;
  errno = saved_errno;
  return true;
}

}  // namespace

pid_t own_group() { return ::getpgrp(); }

pid_t foreground_group(int fd) { return on_page_terminal(fd) ? ::getpgrp() : -1; }

pid_t terminal_session(int fd) { return on_page_terminal(fd) ? ::getsid(0) : -1; }

}  // namespace sys

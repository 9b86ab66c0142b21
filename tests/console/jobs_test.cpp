// SPDX-License-Identifier: MIT
// Job control as the terminal's owner sees it, on both sides: the
// kernel's answers (jobs_posix.cpp) and those of a program that owns its
// page's terminal (jobs_web.cpp, built here for this system too, since it
// asks only what POSIX has). A pseudo-terminal that is not the test's
// controlling terminal is a terminal of another session to the kernel,
// and the page's own terminal to the web side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system/jobs.h"
#include "tests/console/pty_open.h"

namespace {

#ifdef JOBS_OWN_PAGE
constexpr bool kOwnsPage = true;
#else
constexpr bool kOwnsPage = false;
#endif

struct Pty {
  int master = -1;
  int replica = -1;
  Pty() { EXPECT_EQ(openpty(&master, &replica, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(replica);
  }
};

TEST(Jobs, OwnGroupIsTheProcessGroup) { EXPECT_EQ(sys::own_group(), getpgrp()); }

TEST(Jobs, ATerminal) {
  Pty pty;
  errno = 0;
  const pid_t foreground = sys::foreground_group(pty.replica);
  const int foreground_errno = errno;
  errno = 0;
  const pid_t session = sys::terminal_session(pty.replica);
  const int session_errno = errno;
  if (kOwnsPage) {
    EXPECT_EQ(foreground, getpgrp());
    EXPECT_EQ(session, getsid(0));
    EXPECT_EQ(foreground_errno, 0) << "errno is left as it was";
    EXPECT_EQ(session_errno, 0);
  } else {
    // Not this process's controlling terminal.
    EXPECT_EQ(foreground, -1);
    EXPECT_EQ(foreground_errno, ENOTTY);
    EXPECT_EQ(session, -1);
    EXPECT_EQ(session_errno, ENOTTY);
  }
}

TEST(Jobs, NoTerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int closed = dup(pipe_fds[0]);
  close(closed);
  for (const int fd : {pipe_fds[0], pipe_fds[1], fileno(file)}) {
    errno = 0;
    EXPECT_EQ(sys::foreground_group(fd), -1) << fd;
    EXPECT_EQ(errno, ENOTTY) << fd;
    errno = 0;
    EXPECT_EQ(sys::terminal_session(fd), -1) << fd;
    EXPECT_EQ(errno, ENOTTY) << fd;
  }
  errno = 0;
  EXPECT_EQ(sys::foreground_group(closed), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(sys::terminal_session(closed), -1);
  EXPECT_EQ(errno, EBADF);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  std::fclose(file);
}

}  // namespace

// SPDX-License-Identifier: MIT
/* Linked into copies of bench/startup.sh's C reference, to price one at a
   time the start-up work the programs do beyond the reference's, measured in
   the same rounds:
     PART_SIGNALS   one sigaction for each signal the console takes over
                    (those that end a program, the real-time ones, those
                    that stop, SIGCONT, SIGWINCH) with the signals held
                    meanwhile, and the two holds around the frames;
     PART_TERMINFO  the terminal's entry searched for and read as the
                    console does: ~/.terminfo, then the system folders,
                    each by first letter and by its hex code;
     PART_JOBS      the job-control and size checks: the process group, the
                    session of the terminal and of standard output, the
                    foreground group at each frame, the modes read again at
                    the end, the size at each frame.
   The symbols the program binds at start are priced by linking the
   reference with a table of their addresses (startup.sh makes it from the
   program's own imports). All of it runs before main, on a terminal of its
   own opened for the purpose (two calls that the program does not make),
   and, as in the program, not at all where there is no terminal. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef PART_SIGNALS
static void on_signal(int signo) { (void)signo; }

static void take_signals(void) {
  static const int taken[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGABRT, SIGSEGV,  SIGBUS,
                              SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGUSR1, SIGUSR2,  SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGXFSZ, SIGPWR,   SIGIO,
                              SIGSTKFLT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH};
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  struct sigaction ours;
  struct sigaction old;
  memset(&ours, 0, sizeof ours);
  ours.sa_handler = on_signal;
  ours.sa_flags = SA_RESTART;
  sigprocmask(SIG_BLOCK, &all, &before);
  for (size_t i = 0; i < sizeof taken / sizeof taken[0]; ++i) sigaction(taken[i], &ours, &old);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) sigaction(signo, &ours, &old);
  sigprocmask(SIG_SETMASK, &before, NULL);
  for (int frame = 0; frame < 2; ++frame) {
    sigprocmask(SIG_BLOCK, &all, &before);
    sigprocmask(SIG_SETMASK, &before, NULL);
  }
}
#endif

#ifdef PART_TERMINFO
static int read_entry(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  static char entry[32768];
  struct stat info;
  const int found = fstat(fd, &info) == 0 && read(fd, entry, sizeof entry) > 0;
  close(fd);
  return found;
}

static void find_entry(void) {
  static const char* const system_dirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  const char* term = getenv("TERM");
  const char* home = getenv("HOME");
  if (term == NULL || *term == '\0') return;
  char path[4096];
  const unsigned first = (unsigned char)term[0];
  for (size_t dir = 0; dir <= sizeof system_dirs / sizeof system_dirs[0]; ++dir) {
    char folder[2048];
    if (dir == 0) {
      if (home == NULL || *home == '\0') continue;
      snprintf(folder, sizeof folder, "%s/.terminfo", home);
    } else {
      snprintf(folder, sizeof folder, "%s", system_dirs[dir - 1]);
    }
    snprintf(path, sizeof path, "%s/%c/%s", folder, term[0], term);
    if (read_entry(path)) return;
    snprintf(path, sizeof path, "%s/%02x/%s", folder, first, term);
    if (read_entry(path)) return;
  }
}
#endif

#ifdef PART_JOBS
static void check_jobs(int tty) {
  struct termios modes;
  struct winsize size;
  (void)getpgrp();
  if (isatty(STDOUT_FILENO)) {
    (void)tcgetsid(tty);
    (void)tcgetsid(STDOUT_FILENO);
  }
  for (int look = 0; look < 3; ++look) (void)tcgetpgrp(tty);
  (void)tcgetattr(tty, &modes);
  for (int frame = 0; frame < 2; ++frame) (void)ioctl(tty, TIOCGWINSZ, &size);
}
#endif

__attribute__((constructor)) static void startup_parts(void) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (tty < 0) return;
#ifdef PART_SIGNALS
  take_signals();
#endif
#ifdef PART_TERMINFO
  find_entry();
#endif
#ifdef PART_JOBS
  check_jobs(tty);
#endif
  close(tty);
}

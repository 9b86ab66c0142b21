// SPDX-License-Identifier: MIT
/* Preloaded into the programs under measurement: every pause returns at
   once, so a run costs its start, its drawing and its exit alone. A pause
   that waits for a point on the monotonic clock finds the clock moved on
   by what it skipped. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static long long skipped_nanos;

/* With SKIP_PAUSES_MARK set, each pause writes that mark to the terminal,
   so a recording shows where one frame ends and the next begins. */
static void skip(const struct timespec* wait) {
  if (wait) skipped_nanos += (long long)wait->tv_sec * 1000000000LL + wait->tv_nsec;
  const char* mark = getenv("SKIP_PAUSES_MARK");
  if (mark == NULL || *mark == '\0') return;
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, mark, strlen(mark)) < 0) {}
  close(fd);
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  const long status = syscall(SYS_clock_gettime, clock, now);
  if (status == 0 && (clock == CLOCK_MONOTONIC || clock == CLOCK_BOOTTIME)) {
    const long long nanos = now->tv_nsec + skipped_nanos % 1000000000LL;
    now->tv_sec += (time_t)(skipped_nanos / 1000000000LL + nanos / 1000000000LL);
    now->tv_nsec = (long)(nanos % 1000000000LL);
  }
  return (int)status;
}

int pselect(int count, fd_set* readable, fd_set* writable, fd_set* failed,
            const struct timespec* wait, const sigset_t* mask) {
  (void)readable;
  (void)writable;
  (void)failed;
  (void)mask;
  (void)count;
  skip(wait);
  return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
  (void)clock;
  (void)flags;
  skip(request);
  if (remain) remain->tv_sec = remain->tv_nsec = 0;
  return 0;
}

int nanosleep(const struct timespec* request, struct timespec* remain) {
  return clock_nanosleep(CLOCK_MONOTONIC, 0, request, remain);
}

unsigned sleep(unsigned seconds) {
  const struct timespec wait = {(time_t)seconds, 0};
  skip(&wait);
  return 0;
}

/* Preloaded into the programs under measurement: every pause returns at
   once, so a run costs its start, its drawing and its exit alone. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* With SKIP_PAUSES_MARK set, each pause writes that mark to the terminal,
   so a recording shows where one frame ends and the next begins. */
static void mark_pause(void) {
  const char* mark = getenv("SKIP_PAUSES_MARK");
  if (mark == NULL || *mark == '\0') return;
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, mark, strlen(mark)) < 0) {
  }
  close(fd);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
  (void)clock;
  (void)flags;
  (void)request;
  mark_pause();
  if (remain) remain->tv_sec = remain->tv_nsec = 0;
  return 0;
}

int nanosleep(const struct timespec* request, struct timespec* remain) {
  return clock_nanosleep(CLOCK_MONOTONIC, 0, request, remain);
}

unsigned sleep(unsigned seconds) {
  (void)seconds;
  mark_pause();
  return 0;
}

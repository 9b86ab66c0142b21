// SPDX-License-Identifier: MIT
/* Runs each program in turn, round after round, and reports the median of
   each one's time against a reference, as the median of the per-round
   ratios: interleaving spreads the machine's drift over all of them. Its
   own spread beside it: the lowest and highest of the medians of each
   quarter of the rounds (what another, shorter run might have said), and
   the middle half of the per-round ratios.

     startup_runner REPORT ROUNDS NAME=PROGRAM[:REFERENCE] ...

   A program's time is from the spawn to its reaping. The programs inherit
   the runner's standard streams, so the report goes to the file REPORT. */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

enum { kMaxPrograms = 32 };

struct Program {
  const char* name;
  char* path;
  int reference; /* index of its reference, or -1 */
  double* times; /* microseconds, one per round */
};

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static double run_once(char* path) {
  char* argv[] = {path, NULL};
  pid_t pid;
  const double start = now_us();
  if (posix_spawn(&pid, path, NULL, NULL, argv, environ) != 0) {
    perror(path);
    exit(2);
  }
  int status;
  waitpid(pid, &status, 0);
  return now_us() - start;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, by_value);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum { kQuarters = 4 };

/* The ratios' spread, as the header says; `ratios` is left sorted. */
static void print_spread(FILE* report, double* ratios, int n) {
  double lowest = 0, highest = 0;
  for (int q = 0; q < kQuarters; ++q) {
    const int from = q * n / kQuarters, to = (q + 1) * n / kQuarters;
    if (to <= from) continue;
    const double m = median(ratios + from, to - from);
    if (q == 0 || m < lowest) lowest = m;
    if (q == 0 || m > highest) highest = m;
  }
  qsort(ratios, (size_t)n, sizeof *ratios, by_value);
  fprintf(report, " (quarters %.2f-%.2f, middle half %.2f-%.2f)", lowest, highest, ratios[n / 4],
          ratios[(3 * n) / 4]);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s REPORT ROUNDS NAME=PROGRAM[:REFERENCE_NAME] ...\n", argv[0]);
    return 2;
  }
  FILE* report = fopen(argv[1], "w");
  if (!report) {
    perror(argv[1]);
    return 2;
  }
  const int rounds = atoi(argv[2]);
  struct Program programs[kMaxPrograms];
  int count = 0;
  char* references[kMaxPrograms];
  for (int i = 3; i < argc && count < kMaxPrograms; ++i, ++count) {
    char* eq = strchr(argv[i], '=');
    if (!eq) return 2;
    *eq = '\0';
    programs[count].name = argv[i];
    programs[count].path = eq + 1;
    references[count] = strchr(eq + 1, ':');
    if (references[count]) *references[count]++ = '\0';
    programs[count].times = calloc((size_t)rounds, sizeof(double));
  }
  for (int i = 0; i < count; ++i) {
    programs[i].reference = -1;
    for (int j = 0; references[i] && j < count; ++j) {
      if (strcmp(programs[j].name, references[i]) == 0) programs[i].reference = j;
    }
  }
  for (int i = 0; i < count; ++i) run_once(programs[i].path); /* warm the caches */
  for (int r = 0; r < rounds; ++r) {
    /* A different order each round: no program always follows another. */
    for (int k = 0; k < count; ++k) {
      const int i = (k + r) % count;
      programs[i].times[r] = run_once(programs[i].path);
    }
  }
  double* ratios = calloc((size_t)rounds, sizeof(double));
  for (int i = 0; i < count; ++i) {
    const struct Program* p = &programs[i];
    if (p->reference >= 0) {
      for (int r = 0; r < rounds; ++r) ratios[r] = p->times[r] / programs[p->reference].times[r];
    }
    double copy[rounds];
    memcpy(copy, p->times, sizeof copy);
    fprintf(report, "  %-16s %8.0f us", p->name, median(copy, rounds));
    if (p->reference >= 0) {
      double sorted[rounds];
      memcpy(sorted, ratios, sizeof sorted);
      fprintf(report, "   %.2fx %s", median(sorted, rounds), programs[p->reference].name);
      print_spread(report, ratios, rounds);
    }
    fprintf(report, "\n");
  }
  fclose(report);
  return 0;
}

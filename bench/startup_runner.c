/* Start-up of programs measured side by side: each round runs every program
 * once, in turn, so that whatever the machine does meanwhile falls on all of
 * them alike. For each run it takes the wall time from spawn to exit and the
 * minor page faults of the child (wait4's rusage); it prints, per program, the
 * median of each over the rounds, after a few rounds of warm-up.
 *
 * Usage: startup_runner ROUNDS WARMUP -- NAME [VAR=VALUE ...] PROGRAM [ARG ...] -- NAME ...
 * Output: one line per program, tab-separated: NAME, median microseconds,
 * median minor faults, runs.
 * Standard output and error of the programs go to /dev/null.
 *
 * Each program's file is first dropped from the page cache, so that every one
 * is read back as after a reboot, its pages grouped by the kernel's read-ahead,
 * and not as the linker or strip happened to write it: a file written in one
 * piece may sit in large folios that the kernel maps many pages at a time,
 * which hides the faults that a program touching pages far apart pays. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct program {
  const char* name;
  char** argv;   /* the program and its arguments, null-terminated */
  char** envp;   /* the environment with the program's own VAR=VALUE */
  double* micros;
  long* faults;
};

static int compare_double(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static int compare_long(const void* a, const void* b) {
  const long x = *(const long*)a, y = *(const long*)b;
  return (x > y) - (x < y);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* Runs the program once; its wall time in microseconds and its faults. */
static int run(const struct program* p, const posix_spawn_file_actions_t* quiet, double* micros, long* faults) {
  pid_t pid;
  int status;
  struct rusage usage;
  const double start = now();
  if (posix_spawn(&pid, p->argv[0], quiet, NULL, p->argv, p->envp) != 0) return -1;
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  *micros = now() - start;
  *faults = usage.ru_minflt;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: startup_runner ROUNDS WARMUP -- NAME [VAR=VALUE ...] PROGRAM [ARG ...] -- ...\n");
    return 2;
  }
  const int rounds = atoi(argv[1]), warmup = atoi(argv[2]);
  if (rounds <= 0 || warmup < 0) return 2;
  struct program programs[32];
  int count = 0;
  size_t environment_size = 0;
  while (environ[environment_size] != NULL) ++environment_size;
  for (int i = 4; i < argc && count < 32;) {
    struct program* p = &programs[count++];
    p->name = argv[i++];
    p->envp = calloc(environment_size + (size_t)argc + 1, sizeof *p->envp);
    size_t e = 0;
    for (; i < argc && strchr(argv[i], '=') != NULL && argv[i][0] != '/'; ++i) p->envp[e++] = argv[i];
    for (size_t k = 0; k < environment_size; ++k) p->envp[e++] = environ[k];
    const int first = i;
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
    if (i == first) {
      fprintf(stderr, "startup_runner: no program for %s\n", p->name);
      return 2;
    }
    p->argv = calloc((size_t)(i - first) + 1, sizeof *p->argv);
    memcpy(p->argv, &argv[first], (size_t)(i - first) * sizeof *p->argv);
    if (i < argc) ++i; /* the "--" */
    p->micros = calloc((size_t)rounds, sizeof *p->micros);
    p->faults = calloc((size_t)rounds, sizeof *p->faults);
  }
  for (int k = 0; k < count; ++k) {
    const int fd = open(programs[k].argv[0], O_RDONLY);
    if (fd < 0) {
      fprintf(stderr, "startup_runner: cannot open %s\n", programs[k].argv[0]);
      return 1;
    }
    fdatasync(fd); /* dirty pages are not dropped */
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int round = -warmup; round < rounds; ++round) {
    for (int k = 0; k < count; ++k) {
      /* Each round starts with another program, so that none always follows the same one. */
      const struct program* p = &programs[(k + (round < 0 ? 0 : round)) % count];
      double micros;
      long faults;
      if (run(p, &quiet, &micros, &faults) != 0) {
        fprintf(stderr, "startup_runner: cannot run %s\n", p->argv[0]);
        return 1;
      }
      if (round >= 0) {
        p->micros[round] = micros;
        p->faults[round] = faults;
      }
    }
  }
  for (int k = 0; k < count; ++k) {
    struct program* p = &programs[k];
    qsort(p->micros, (size_t)rounds, sizeof *p->micros, compare_double);
    qsort(p->faults, (size_t)rounds, sizeof *p->faults, compare_long);
    const double micros = rounds % 2 ? p->micros[rounds / 2] : (p->micros[rounds / 2 - 1] + p->micros[rounds / 2]) / 2;
    printf("%s\t%.1f\t%ld\t%d\n", p->name, micros, p->faults[rounds / 2], rounds);
  }
  return 0;
}

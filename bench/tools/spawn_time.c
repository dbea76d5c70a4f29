/* Wall time of commands started the way hyperfine -N starts them (posix_spawn, no shell),
 * with standard input from a file, which hyperfine 1.15 cannot give without a shell.
 *
 *   spawn_time RUNS [--before SRC DST] -- NAME INPUT CMD ARGS... -- NAME INPUT CMD ... 
 *
 * Each round runs every command once, in turn, so that drift in the machine's load falls
 * on all of them alike; with --before, SRC is copied over DST before every run (untimed).
 * Prints one line per command: NAME MEAN_MS MEDIAN_MS. Five rounds of warm-up come first. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

struct command {
    const char *name;
    const char *input;
    char **argv;
    double *times;
};

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void copy_file(const char *from, const char *to) {
    FILE *in = fopen(from, "rb"), *out = fopen(to, "wb");
    if (!in || !out) { perror("copy"); exit(1); }
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
    fclose(in);
    if (fclose(out) != 0) { perror("copy"); exit(1); }
}

static double run_once(const struct command *c) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, c->input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = now_ms();
    pid_t pid;
    if (posix_spawn(&pid, c->argv[0], &actions, NULL, c->argv, environ) != 0) { perror(c->argv[0]); exit(1); }
    int status;
    if (waitpid(pid, &status, 0) < 0) { perror("waitpid"); exit(1); }
    const double elapsed = now_ms() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status)) { fprintf(stderr, "%s did not exit normally\n", c->name); exit(1); }
    return elapsed;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 2) { fprintf(stderr, "usage: spawn_time RUNS [--before SRC DST] -- NAME INPUT CMD...\n"); return 2; }
    const int runs = atoi(argv[1]);
    int at = 2;
    const char *before_from = NULL, *before_to = NULL;
    if (at + 2 < argc && strcmp(argv[at], "--before") == 0) {
        before_from = argv[at + 1];
        before_to = argv[at + 2];
        at += 3;
    }
    struct command commands[16];
    int count = 0;
    while (at < argc && strcmp(argv[at], "--") == 0 && count < 16) {
        argv[at++] = NULL;  /* ends the previous command's arguments */
        if (at + 2 >= argc) { fprintf(stderr, "spawn_time: NAME INPUT CMD expected\n"); return 2; }
        commands[count] = (struct command){argv[at], argv[at + 1], argv + at + 2, calloc(runs, sizeof(double))};
        at += 3;
        while (at < argc && strcmp(argv[at], "--") != 0) ++at;
        ++count;
    }
    for (int round = -5; round < runs; ++round) {
        for (int i = 0; i < count; ++i) {
            if (before_from) copy_file(before_from, before_to);
            const double t = run_once(&commands[i]);
            if (round >= 0) commands[i].times[round] = t;
        }
    }
    for (int i = 0; i < count; ++i) {
        double sum = 0;
        for (int r = 0; r < runs; ++r) sum += commands[i].times[r];
        qsort(commands[i].times, runs, sizeof(double), by_value);
        const double median = runs % 2 ? commands[i].times[runs / 2]
                                       : (commands[i].times[runs / 2 - 1] + commands[i].times[runs / 2]) / 2;
        printf("%s %.3f %.3f\n", commands[i].name, sum / runs, median);
    }
    return 0;
}

// Times two whole commands in turn (A B A B ...) and prints the medians of each and of the
// pair-by-pair ratio A/B. Each child is started with fork and execvp and waited for with wait4;
// the clock is read right before the fork and right after the wait, so nothing but the child
// itself lies inside the interval (no shell, no clock program). The first pair warms the caches
// and is not counted. Standard output of the children goes to /dev/null.
//
//   pair_timer [-n PAIRS] [--prep SHELL_COMMAND] A [ARGS...] -- B [ARGS...]
//
// --prep runs before every child, outside the timed interval, through /bin/sh -c (to restore
// a data file that the commands change). The peak resident size of each side (wait4's
// ru_maxrss) is printed too.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "paired_runs.h"

namespace {

using quillet::bench::median;
using quillet::bench::now_ms;
using quillet::bench::prep;

struct Run {
  double ms = 0;
  long max_rss_kb = 0;
};

Run run(const std::vector<char*>& argv) {
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("wait4");
    std::exit(1);
  }
  Run r{now_ms() - start, usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
    std::exit(1);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 11;
  const char* prep_command = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      pairs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--prep") == 0 && i + 1 < argc) {
      prep_command = argv[++i];
    } else {
      break;
    }
  }
  std::vector<char*> a, b;
  if (!quillet::bench::split_commands(argc, argv, i, a, b) || pairs < 1) {
    std::fprintf(stderr, "usage: %s [-n PAIRS] [--prep SHELL_COMMAND] A [ARGS...] -- B [ARGS...]\n", argv[0]);
    return 2;
  }
  std::vector<double> ta, tb, ratios;
  long rss_a = 0, rss_b = 0;
  for (int p = 0; p <= pairs; ++p) {
    prep(prep_command);
    const Run ra = run(a);
    prep(prep_command);
    const Run rb = run(b);
    if (p == 0) continue;  // warm-up pair
    ta.push_back(ra.ms);
    tb.push_back(rb.ms);
    ratios.push_back(ra.ms / rb.ms);
    rss_a = std::max(rss_a, ra.max_rss_kb);
    rss_b = std::max(rss_b, rb.max_rss_kb);
  }
  const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("A %.2f ms  B %.2f ms  ratio %.3f (min %.3f, max %.3f, %d pairs)  peak RSS A %.1f MiB  B %.1f MiB\n",
              median(ta), median(tb), median(ratios), *lo, *hi, pairs, static_cast<double>(rss_a) / 1024.0,
              static_cast<double>(rss_b) / 1024.0);
  return 0;
}

// Times two window programs in turn (A B A B ...) from their start to a line they print when
// their page is ready, and reads the memory of each with everything it started. Each child is
// started with fork and execvp in a process group of its own, its standard output and error on
// a pipe; the clock is read right before the fork and right after the line holding MARKER is
// read from the pipe, so nothing but the child lies inside the interval (no shell, no clock
// program). SETTLE milliseconds later the resident (RSS) and proportional (PSS) sizes of the
// child and all its descendants (web page and network processes) are summed from smaps_rollup;
// then every one of them is sent SIGTERM and the next run starts once they are all gone. The
// first pair warms the caches and is not counted. Prints every pair, the medians and the
// medians of the pair-by-pair ratios A/B.
//
//   window_ready [-n PAIRS] [--prep SHELL_COMMAND] [--settle MS] [--show PREFIX] MARKER A [ARGS...] -- B [ARGS...]
//
// --prep runs before every child, outside the interval, through /bin/sh -c. --show prints the
// last line of each side that holds PREFIX, from PREFIX on (a report of the page's own). When the
// ready line holds "ready_ms":N (the page's own time to ready from its time origin), the medians
// of each side's time before that origin are printed too.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "paired_runs.h"

namespace {

using quillet::bench::median;
using quillet::bench::now_ms;
using quillet::bench::prep;

struct Run {
  double ms = 0;
  long rss_kib = 0;
  long pss_kib = 0;
  std::string shown;    // the last line holding --show's prefix, from the prefix on
  double page_ms = -1;  // the "ready_ms" the ready line reports (the page's own clock), if any
};

// Every process whose chain of parents reaches `root`, `root` included.
std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string text;
      std::getline(stat, text);
      const auto close = text.rfind(')');  // the name may hold spaces and parentheses
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state != 'Z')
        children[ppid].push_back(pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> all{root};
  for (std::size_t i = 0; i < all.size(); ++i)
    for (pid_t child : children[all[i]]) all.push_back(child);
  return all;
}

long field_kib(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  const std::string want = std::string(field) + ":";
  for (std::string name; in >> name;) {
    if (name == want) {
      long kib = 0;
      in >> kib;
      return kib;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Reads what the child wrote into `pending`, split into lines; answers false at end of file.
// Waits up to `wait_ms` for something to read.
bool read_lines(int fd, int wait_ms, std::string& pending, std::vector<std::string>& lines) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return true;
  char buf[65536];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  pending.append(buf, static_cast<std::size_t>(n));
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    lines.push_back(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
  return true;
}

struct Options {
  const char* marker = nullptr;
  const char* show = nullptr;
  int settle_ms = 1000;
};

Run run(const std::vector<char*>& argv, const Options& options) {
  int out[2];
  if (pipe(out) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    setpgid(0, 0);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
  }
  close(out[1]);
  Run r;
  std::string pending, transcript;
  std::vector<std::string> lines;
  auto take = [&](const std::string& line) {
    transcript += line + "\n";
    if (const auto at = options.show ? line.find(options.show) : std::string::npos; at != std::string::npos)
      r.shown = line.substr(at);
  };
  bool ready = false;
  while (!ready) {
    if (!read_lines(out[0], 120000, pending, lines)) {
      std::fprintf(stderr, "%s ended before printing '%s'; it wrote:\n%s%s\n", argv[0], options.marker,
                   transcript.c_str(), pending.c_str());
      std::exit(1);
    }
    for (const std::string& line : lines) {
      if (!ready && line.find(options.marker) != std::string::npos) {
        r.ms = now_ms() - start;
        ready = true;
        if (const auto at = line.find("\"ready_ms\":"); at != std::string::npos)
          r.page_ms = std::atof(line.c_str() + at + 11);
      }
      take(line);
    }
    lines.clear();
  }
  // Keeps the pipe drained while the processes settle, so no write of theirs blocks.
  const double settled = now_ms() + options.settle_ms;
  for (double left; (left = settled - now_ms()) > 0;) {
    if (!read_lines(out[0], static_cast<int>(left) + 1, pending, lines)) break;
    for (const std::string& line : lines) take(line);
    lines.clear();
  }
  const std::vector<pid_t> family = descendants(pid);
  for (pid_t p : family) {
    r.rss_kib += field_kib(p, "Rss");
    r.pss_kib += field_kib(p, "Pss");
  }
  kill(-pid, SIGTERM);
  for (pid_t p : family) kill(p, SIGTERM);
  // Reads on until the pipe closes, so a report printed at the end is kept too.
  while (read_lines(out[0], 10000, pending, lines)) {
    for (const std::string& line : lines) take(line);
    lines.clear();
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  for (int i = 0; i < 200 && std::any_of(family.begin(), family.end(), alive); ++i) usleep(50000);
  return r;
}

struct Series {
  std::vector<double> a, b, ratio;
  void add(double x, double y) {
    a.push_back(x);
    b.push_back(y);
    ratio.push_back(x / y);
  }
  void print(const char* what, const char* unit, double scale) const {
    const auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
    std::printf("%-8s A %8.1f %s  B %8.1f %s  ratio %.3f (min %.3f, max %.3f)\n", what, median(a) * scale, unit,
                median(b) * scale, unit, median(ratio), *lo, *hi);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  const char* prep_command = nullptr;
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      pairs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--prep") == 0 && i + 1 < argc) {
      prep_command = argv[++i];
    } else if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
      options.settle_ms = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
      options.show = argv[++i];
    } else {
      break;
    }
  }
  if (i < argc) options.marker = argv[i++];
  std::vector<char*> a, b;
  if (!options.marker || !quillet::bench::split_commands(argc, argv, i, a, b) || pairs < 1) {
    std::fprintf(stderr,
                 "usage: %s [-n PAIRS] [--prep SHELL_COMMAND] [--settle MS] [--show PREFIX] MARKER A [ARGS...] -- B "
                 "[ARGS...]\n",
                 argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Series time, rss, pss;
  std::vector<double> before_a, before_b;  // start to the page's own time origin
  Run last_a, last_b;
  std::printf("%-5s %-30s %-30s\n", "pair", "A ms / RSS / PSS MiB", "B ms / RSS / PSS MiB");
  for (int p = 0; p <= pairs; ++p) {
    prep(prep_command);
    last_a = run(a, options);
    prep(prep_command);
    last_b = run(b, options);
    if (p == 0) continue;  // warm-up pair
    std::printf("%-5d %7.0f / %6.1f / %6.1f          %7.0f / %6.1f / %6.1f\n", p, last_a.ms,
                static_cast<double>(last_a.rss_kib) / 1024, static_cast<double>(last_a.pss_kib) / 1024, last_b.ms,
                static_cast<double>(last_b.rss_kib) / 1024, static_cast<double>(last_b.pss_kib) / 1024);
    std::fflush(stdout);
    time.add(last_a.ms, last_b.ms);
    if (last_a.page_ms >= 0 && last_b.page_ms >= 0) {
      before_a.push_back(last_a.ms - last_a.page_ms);
      before_b.push_back(last_b.ms - last_b.page_ms);
    }
    rss.add(static_cast<double>(last_a.rss_kib), static_cast<double>(last_b.rss_kib));
    pss.add(static_cast<double>(last_a.pss_kib), static_cast<double>(last_b.pss_kib));
  }
  std::printf("medians of %d pairs, ratio A/B pair by pair:\n", pairs);
  time.print("ready", "ms ", 1);
  rss.print("RSS", "MiB", 1.0 / 1024);
  pss.print("PSS", "MiB", 1.0 / 1024);
  if (!before_a.empty())
    std::printf("of which before the page's time origin (its \"ready_ms\" taken off): A %.1f ms  B %.1f ms\n",
                median(before_a), median(before_b));
  if (options.show) std::printf("A: %s\nB: %s\n", last_a.shown.c_str(), last_b.shown.c_str());
  return 0;
}

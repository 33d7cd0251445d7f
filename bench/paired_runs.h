#pragma once
// What the paired whole-process launchers (pair_timer.cpp, window_ready.cpp) share: the clock
// they read around a child, the --prep command run outside the interval, the median, and the
// split of their command line into the two commands A and B.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace quillet::bench {

inline double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `command` through /bin/sh -c (nothing when null); a failure ends the launcher.
inline void prep(const char* command) {
  if (!command) return;
  if (std::system(command) != 0) {
    std::fprintf(stderr, "--prep failed: %s\n", command);
    std::exit(1);
  }
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The words from argv[first] on as A [ARGS...] -- B [ARGS...], each ended by a null for execvp.
// False when either is empty.
inline bool split_commands(int argc, char** argv, int first, std::vector<char*>& a, std::vector<char*>& b) {
  bool second = false;
  for (int i = first; i < argc; ++i) {
    if (!second && std::strcmp(argv[i], "--") == 0) {
      second = true;
      continue;
    }
    (second ? b : a).push_back(argv[i]);
  }
  if (a.empty() || b.empty()) return false;
  a.push_back(nullptr);
  b.push_back(nullptr);
  return true;
}

}  // namespace quillet::bench

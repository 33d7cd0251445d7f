#pragma once
// How far a long call now running has come (an import), read by another call while it runs for
// the pages' progress bar (internal to the API). Imports take turns at the writer's lock, and
// only the one holding it writes its progress.
#include <atomic>
#include <cstddef>

#include "common/json.h"

namespace quillet::api {

struct CallProgress {
  std::atomic<bool> running{false};
  std::atomic<long long> done{0};   // steps made so far
  std::atomic<long long> total{0};  // steps in all, once known

  Json to_json() const { return Json{{"running", running.load()}, {"done", done.load()}, {"total", total.load()}}; }
};

// Marks a call running from its start to its end, however it ends.
class ProgressRunning {
 public:
  ProgressRunning(CallProgress& progress, std::size_t total) : progress_(progress) {
    progress_.done = 0;
    progress_.total = static_cast<long long>(total);
    progress_.running = true;
  }
  ~ProgressRunning() { progress_.running = false; }
  ProgressRunning(const ProgressRunning&) = delete;
  ProgressRunning& operator=(const ProgressRunning&) = delete;

 private:
  CallProgress& progress_;
};

}  // namespace quillet::api

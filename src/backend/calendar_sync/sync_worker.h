#pragma once
// The background sync after changes of the plan: debounced, on a thread of its own, never
// delaying the call that changed the plan; a failed sync is tried again with growing pauses.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quillet::calendar_sync {

class SyncWorker {
 public:
  using Clock = std::chrono::steady_clock;
  // `run_sync` syncs on the worker's thread and answers whether nothing is left to try again.
  explicit SyncWorker(std::function<bool()> run_sync, std::chrono::milliseconds debounce = std::chrono::seconds(2));
  ~SyncWorker();  // waits for a running sync, starts no other
  SyncWorker(const SyncWorker&) = delete;
  SyncWorker& operator=(const SyncWorker&) = delete;

  // A sync `debounce` after the last of a burst of calls; starts the thread on first use.
  void request();
  // The pause before the n-th retry (from 1): 30 s doubling up to 30 min.
  static std::chrono::seconds backoff(int attempt);

 private:
  void loop();
  std::function<bool()> run_sync_;
  std::chrono::milliseconds debounce_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Clock::time_point> due_;  // guarded by mutex_
  int failures_ = 0;                      // guarded by mutex_
  bool stopping_ = false;                 // guarded by mutex_
  std::thread thread_;
};

}  // namespace quillet::calendar_sync

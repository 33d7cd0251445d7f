/*
 * Runs the sync on one thread that sleeps until due_, which both requests and failures set. A
 * request puts it one debounce from now and wakes the loop. The loop clears it, syncs with the
 * mutex released and, after a failure, sets a retry time.
 */
#include "backend/calendar_sync/sync_worker.h"

#include <algorithm>

namespace quillet::calendar_sync {

SyncWorker::SyncWorker(std::function<bool()> run_sync, std::chrono::milliseconds debounce)
    : run_sync_(std::move(run_sync)), debounce_(debounce) {}

SyncWorker::~SyncWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::chrono::seconds SyncWorker::backoff(int attempt) {
  // Attempt 1 gives 30 s and attempt 6 gives 960 s; attempt 7 would give 1920 s and is cut to 1800
  // s.
  const int doublings = std::clamp(attempt - 1, 0, 6);
  return std::min(std::chrono::seconds(30) * (1 << doublings), std::chrono::seconds(30 * 60));
}

void SyncWorker::request() {
  {
    std::lock_guard lock(mutex_);
    due_ = Clock::now() + debounce_;
    failures_ = 0;
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  }
  wake_.notify_all();
}

void SyncWorker::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!due_) {
      wake_.wait(lock);
      continue;
    }
    if (Clock::now() < *due_) {
      wake_.wait_until(lock, *due_);
      continue;
    }
    // Cleared before unlocking, so a value found after the sync comes from a request made
    // meanwhile.
    due_.reset();
    lock.unlock();
    bool ok = false;
    try {
      ok = run_sync_();
    } catch (...) {
      // already in the error log; the next pause tries again
    }
    lock.lock();
    if (ok) {
      failures_ = 0;
    } else if (!due_) {  // a request that came meanwhile keeps its own time
      due_ = Clock::now() + backoff(++failures_);
    }
  }
}

}  // namespace quillet::calendar_sync

/*
 * One thread scans the entries under the mutex, shuts down overdue sockets and sleeps until the
 * earliest remaining deadline. Callers change entries under the same mutex and wake the thread
 * when a new deadline may come sooner.
 */
#include "app/server/connection_deadlines.h"

#include <sys/socket.h>

namespace quillet::app {

struct ConnectionDeadlines::Entry {
  int fd = -1;
  std::optional<Clock::time_point> due;
};

ConnectionDeadlines::ConnectionDeadlines() : thread_([this] { run(); }) {}

ConnectionDeadlines::~ConnectionDeadlines() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

ConnectionDeadlines::Entry* ConnectionDeadlines::watch(int fd, Clock::duration budget) {
  auto entry = std::make_unique<Entry>(Entry{fd, Clock::now() + budget});
  Entry* raw = entry.get();
  {
    std::lock_guard lock(mutex_);
    entries_.emplace(raw, std::move(entry));
  }
  wake_.notify_all();
  return raw;
}

void ConnectionDeadlines::arm(Entry* entry, std::optional<Clock::duration> budget) {
  {
    std::lock_guard lock(mutex_);
    // The pointer is looked up before it is dereferenced, so a null entry is ignored.
    if (!entries_.count(entry)) return;
    entry->due = budget ? std::optional(Clock::now() + *budget) : std::nullopt;
  }
  // Clearing a deadline needs no wake: at worst the thread wakes at the old time and sleeps again.
  if (budget) wake_.notify_all();
}

void ConnectionDeadlines::forget(Entry* entry) {
  std::lock_guard lock(mutex_);
  entries_.erase(entry);
}

void ConnectionDeadlines::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    std::optional<Clock::time_point> next;
    const Clock::time_point now = Clock::now();
    for (auto& [raw, entry] : entries_) {
      if (!entry->due) continue;
      if (*entry->due <= now) {
        // The socket is still open: its connection is forgotten, under this lock, before it closes.
        ::shutdown(entry->fd, SHUT_RDWR);
        // Without this reset the thread would shut the socket down again on every pass until
        // forget().
        entry->due.reset();
      } else if (!next || *entry->due < *next) {
        next = entry->due;
      }
    }
    // With deadlines 3 s and 5 s away it sleeps 3 s; an early wake merely rescans.
    if (next)
      wake_.wait_until(lock, *next);
    else
      wake_.wait(lock);
  }
}

}  // namespace quillet::app

#pragma once
// The deadlines of the page server's connections. Each open connection has at most one deadline
// at a time (its request line and headers, its body, its answer, the wait for its next request);
// a connection past its deadline is shut down, which ends it at the server's next read or write,
// however slowly its peer trickles bytes. None is armed while a call runs for the connection.
//
// Budgets are short and bounded by their callers (a body's is derived from a length already
// checked against the body limit), so no deadline arithmetic can overflow.
//
// Thread safety: every method may be called from any thread. REQUIRES: the socket of an entry
// stays open until forget() returns for it (the server forgets a connection before closing it).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace quillet::app {

class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry;  // one connection's socket and deadline

  ConnectionDeadlines();
  ~ConnectionDeadlines();
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  // Starts watching the connected socket `fd`, due within `budget`.
  Entry* watch(int fd, Clock::duration budget);
  // Due within `budget` from now, or never while nullopt.
  void arm(Entry* entry, std::optional<Clock::duration> budget);
  // Stops watching; the entry is gone.
  void forget(Entry* entry);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<Entry*, std::unique_ptr<Entry>> entries_;  // guarded by mutex_
  bool stopping_ = false;                                       // guarded by mutex_
  std::thread thread_;
};

}  // namespace quillet::app

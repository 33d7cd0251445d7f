#include "app/server/guarded_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/worker_pool.h"

namespace quillet::app {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration transfer_budget(std::size_t bytes) {
  return GuardedServer::TRANSFER_DEADLINE + std::chrono::seconds(bytes >> 20);
}

}  // namespace

class GuardedServer::Watch {
 public:
  Watch() : thread_([this] { run(); }) {}
  ~Watch() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // REQUIRES: `fd` stays open until forget(id); the watch shuts it down once its deadline passes.
  std::uint64_t watch(int fd, Clock::duration budget) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++last_id_;
    entries_[id] = Entry{fd, Clock::now() + budget};
    wake_.notify_all();
    return id;
  }
  void arm(std::uint64_t id, std::optional<Clock::duration> budget) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    it->second.deadline = budget ? std::optional<Clock::time_point>(Clock::now() + *budget) : std::nullopt;
    wake_.notify_all();
  }
  void forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
  }

 private:
  struct Entry {
    int fd = -1;
    std::optional<Clock::time_point> deadline;  // none while the handler runs
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      std::optional<Clock::time_point> next;
      const Clock::time_point now = Clock::now();
      for (auto& [id, entry] : entries_) {
        if (!entry.deadline) continue;
        if (*entry.deadline <= now) {
          ::shutdown(entry.fd, SHUT_RDWR);  // the worker's blocked read or write ends now
          entry.deadline.reset();
        } else if (!next || *entry.deadline < *next) {
          next = entry.deadline;
        }
      }
      if (next)
        wake_.wait_until(lock, *next);
      else
        wake_.wait(lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::uint64_t, Entry> entries_;  // guarded by mutex_
  std::uint64_t last_id_ = 0;               // guarded by mutex_
  bool stopping_ = false;                   // guarded by mutex_
  std::thread thread_;
};

namespace {
// The connection this worker thread serves: its watch and entry.
thread_local GuardedServer::Watch* current_watch = nullptr;
thread_local std::uint64_t current_id = 0;

void arm_current(std::optional<Clock::duration> budget) {
  if (current_watch) current_watch->arm(current_id, budget);
}

int local_port(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return -1;
}

bool has_peer(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
}

// httplib's task queue on a pool that starts threads as connections need them, and that puts
// each new connection under the watch before a worker takes it.
//
// The library hands over a connection as an opaque task right after accepting it, on its one
// accepting thread. That connection is the one socket of this process connected to our port
// that is not under the watch yet; sockets are told apart by their inode, which stays theirs
// while the watch holds a descriptor of them.
class GrowingQueue : public httplib::TaskQueue {
 public:
  GrowingQueue(std::size_t max_threads, GuardedServer::Watch& watch, const std::atomic<int>& port)
      : watch_(watch), port_(port), pool_(std::in_place, max_threads) {}

  void enqueue(std::function<void()> fn) override {
    std::optional<Watched> w = watch_new_connection();
    if (!w) {
      pool_->post(std::move(fn));
      return;
    }
    pool_->post([this, fn = std::move(fn), w = *w] {
      current_watch = &watch_;
      current_id = w.id;
      fn();
      current_watch = nullptr;
      watch_.forget(w.id);
      ::close(w.fd);
      std::lock_guard lock(mutex_);
      watched_inodes_.erase(w.inode);
    });
  }
  void shutdown() override { pool_.reset(); }  // runs what is queued, then joins

 private:
  struct Watched {
    std::uint64_t id = 0;
    int fd = -1;
    ino_t inode = 0;
  };

  std::optional<Watched> watch_new_connection() {
    const int port = port_.load();
    if (port <= 0) return std::nullopt;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return std::nullopt;
    std::optional<Watched> found;
    std::lock_guard lock(mutex_);
    while (dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
      struct stat st {};
      if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      if (watched_inodes_.count(st.st_ino)) continue;
      if (local_port(static_cast<int>(fd)) != port || !has_peer(static_cast<int>(fd))) continue;
      const int copy = ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
      if (copy < 0) break;
      watched_inodes_.insert(st.st_ino);
      found = Watched{watch_.watch(copy, GuardedServer::HEADER_DEADLINE), copy, st.st_ino};
      break;
    }
    ::closedir(dir);
    return found;
  }

  GuardedServer::Watch& watch_;
  const std::atomic<int>& port_;
  std::mutex mutex_;
  std::set<ino_t> watched_inodes_;  // guarded by mutex_
  std::optional<WorkerPool> pool_;
};

}  // namespace

GuardedServer::GuardedServer() : watch_(std::make_unique<Watch>()) {
  new_task_queue = [this] { return new GrowingQueue(MAX_WORKERS, *watch_, port_); };
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { answer_ready(res.body.size()); });
  set_logger([](const httplib::Request&, const httplib::Response&) { answer_written(); });
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::headers_read(std::size_t body_bytes) { arm_current(transfer_budget(body_bytes)); }
void GuardedServer::handler_started() { arm_current(std::nullopt); }
void GuardedServer::answer_ready(std::size_t body_bytes) { arm_current(transfer_budget(body_bytes)); }
// The next request on a kept-alive connection: its idle wait and headers together.
void GuardedServer::answer_written() { arm_current(HEADER_DEADLINE + HEADER_DEADLINE); }

}  // namespace quillet::app

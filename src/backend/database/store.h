#pragma once
// How storage operations get their connection and transaction (internal).
//
// A Store keeps one connection per thread that uses it. An operation runs inside
// `in_transaction`: when the thread holds a WriteTransaction on the store the operation joins
// it, otherwise it is a transaction of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/sqlite.h"

namespace quillet::database::detail {

// One thread's use of one store. REQUIRES: touched only by that thread, except that the store
// closes the connection when it goes (no call running then).
struct ThreadConnection {
  ThreadConnection(std::string file, std::mutex& writer_turn, std::atomic<std::uint64_t>& epoch)
      : path(std::move(file)), writing(writer_turn, std::defer_lock), commits{&epoch, 0} {}
  const std::string path;
  std::unique_ptr<sql::Connection> connection;
  int depth = 0;                         // open transactions and savepoints
  std::unique_lock<std::mutex> writing;  // the store's writer turn, held by an outer write transaction
  // What the answers kept by Store::cached_answer rely on (connection.cpp), reset with the
  // connection: whether it commits through a write-ahead log (where its own commits are counted),
  // and the data version it saw last (which moves with every other connection's commit).
  bool counts_commits = false;
  std::int64_t seen_data_version = -1;
  struct CommitCount {
    std::atomic<std::uint64_t>* epoch;  // the store's data_epoch
    int checkpoint_frames;              // the log's size that makes a commit checkpoint it
  } commits;
};

struct StoreState {
  std::string path;
  std::uint64_t id = 0;  // never reused, so a thread's slot of a store that is gone never matches
  // Writers of this store take turns here before SQLite has to make them: SQLite's busy wait
  // gives up after its timeout and lets no writer queue, so under load a waiting writer could
  // fail while the file was never really stuck. Only another process (or another store on the
  // file) can make a writer wait for the file now, and that wait is the busy timeout. Readers
  // never take a turn (WAL lets them run beside the writer).
  std::mutex writer_turn;
  std::mutex threads_mutex;
  std::vector<std::weak_ptr<ThreadConnection>> threads;  // guarded by threads_mutex
  // Moves after every commit of this store's connections (when the commit is visible to every
  // reader) and whenever a connection sees that another connection has committed: an answer
  // computed from a snapshot taken after reading a value of it is the file's data while it
  // holds that value.
  std::atomic<std::uint64_t> data_epoch{0};
  std::mutex answers_mutex;
  std::unordered_map<std::string, std::pair<std::uint64_t, Json>> answers;  // guarded by answers_mutex
};

enum class Access { read, write };

// The calling thread's use of the store, made on its first call.
ThreadConnection& this_thread(Store& store);
// The calling thread's connection to the store's file, opened and set up on demand.
sql::Connection& thread_connection(Store& store);

void in_transaction(Store& store, Access access, const std::function<void(sql::Connection&)>& work);

// The plan marker's bookkeeping around an outer transaction (plan_marker.cpp): called after its
// BEGIN, after a savepoint's rollback, and before its COMMIT, which first clears the marker when
// the transaction changed rows after the last full rebuild it made (or without one).
void watch_from_begin(sql::Connection& conn);
void watch_savepoint_rolled_back(sql::Connection& conn);
void settle_plan_marker(sql::Connection& conn);

template <class F>
Json read(Store& store, F&& work) {
  Json out;
  in_transaction(store, Access::read, [&](sql::Connection& c) { out = work(c); });
  return out;
}

template <class F>
void write(Store& store, F&& work) {
  in_transaction(store, Access::write, [&](sql::Connection& c) { work(c); });
}

}  // namespace quillet::database::detail

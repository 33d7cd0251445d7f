#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "backend/database/database.h"
#include "backend/database/store.h"
#include "common/errors.h"
#include "common/text_fold.h"

namespace quillet::database {
namespace {

using detail::ThreadConnection;

// The stores this thread has used: found by a scan of a list that holds one entry or two.
struct ThreadSlot {
  std::uint64_t store_id;
  std::weak_ptr<detail::StoreState> store;
  std::shared_ptr<ThreadConnection> use;
};
thread_local std::vector<ThreadSlot> thread_slots;

std::atomic<std::uint64_t> next_store_id{1};

// Takes this thread's turn to write, then begins the outer write transaction.
void begin_writing(ThreadConnection& t, sql::Connection& conn) {
  t.writing.lock();
  try {
    conn.exec("BEGIN IMMEDIATE");
    detail::watch_from_begin(conn);
  } catch (...) {
    t.writing.unlock();
    throw;
  }
}

void end_writing(ThreadConnection& t) {
  if (t.writing.owns_lock()) t.writing.unlock();
}

// Inside an open transaction every operation joins it; when the database has rolled that
// transaction back (after an I/O fault or a full disk), running on would commit each later
// statement by itself, so the operation fails instead.
void require_open_transaction(sql::Connection& conn) {
  if (sqlite3_get_autocommit(conn.handle()))
    fail("StorageError", "the enclosing transaction was rolled back by the database");
}

// quillet_lowered_contains(text, needle): 1 when `needle` (lowered already) is in `text` once
// lowered as the pages lower text (text::lowered_contains); null when either is null.
void lowered_contains(sqlite3_context* context, int, sqlite3_value** values) {
  if (sqlite3_value_type(values[0]) == SQLITE_NULL || sqlite3_value_type(values[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  auto text_of = [](sqlite3_value* v) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string_view(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
  };
  sqlite3_result_int(context, text::lowered_contains(text_of(values[0]), text_of(values[1])) ? 1 : 0);
}

std::unique_ptr<sql::Connection> open_connection(const std::string& path) {
  auto conn = std::make_unique<sql::Connection>(path);
  sqlite3_busy_timeout(conn->handle(), 5000);
  conn->exec("PRAGMA journal_mode=WAL");
  // WAL with synchronous=NORMAL never corrupts the file; a power cut may lose the last
  // commits. The storage benchmark shows the per-commit cost this saves.
  conn->exec("PRAGMA synchronous=NORMAL");
  // SQLite's default page cache (2 MB) is smaller than the file of a large plan, and a rebuild
  // reads the sessions again and again; the cache grows only as pages are read, up to 64 MB.
  conn->exec("PRAGMA cache_size=-65536");
  sql::check(sqlite3_create_function_v2(conn->handle(), "quillet_lowered_contains", 2,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                        lowered_contains, nullptr, nullptr, nullptr),
             conn->handle(), "registering quillet_lowered_contains");
  // The plan marker's triggers clear the marker for other programs; this program clears it
  // itself as its transactions commit, so its connections skip them and a rebuild's rows pay for
  // no trigger. A file that holds triggers of its own runs them all.
  bool own_triggers_only = false;
  {
    sql::Statement others(*conn,
                          "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND "
                          "name NOT LIKE 'plan^_marker^_after^_%' ESCAPE '^'");
    own_triggers_only = others.step() && others.value(0) == 0;
  }
  if (own_triggers_only) sqlite3_db_config(conn->handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  return conn;
}

// Counts each commit of a connection in write-ahead-log mode in the store's data epoch, once the
// commit is visible to every reader (SQLite calls the hook after the commit has released its
// lock), and checkpoints the log as SQLite's own hook, which this one replaces, does.
int count_commit(void* count, sqlite3* db, const char* name, int frames) {
  const auto* c = static_cast<const ThreadConnection::CommitCount*>(count);
  c->epoch->fetch_add(1);
  if (c->checkpoint_frames > 0 && frames >= c->checkpoint_frames) sqlite3_wal_checkpoint(db, name);
  return SQLITE_OK;
}

// SQLite's count of the other connections' commits this connection has seen (-1: none read).
std::int64_t data_version(sql::Connection& conn) {
  sql::Statement version(conn, "PRAGMA data_version");
  return version.step() ? version.value(0).get<std::int64_t>() : -1;
}

// Answers whether the connection's commits are counted: only a connection in write-ahead-log mode
// calls the hook.
bool count_commits(sql::Connection& conn, ThreadConnection::CommitCount& count) {
  {
    sql::Statement mode(conn, "PRAGMA journal_mode");
    if (!mode.step() || mode.text(0) != "wal") return false;
  }
  sql::Statement frames(conn, "PRAGMA wal_autocheckpoint");
  count.checkpoint_frames = frames.step() ? static_cast<int>(frames.value(0).get<std::int64_t>()) : 0;
  sqlite3_wal_hook(conn.handle(), count_commit, &count);
  return true;
}

}  // namespace

std::filesystem::path data_dir_location() {
  const char* appdata = std::getenv("APPDATA");
  std::filesystem::path base;
  if (appdata) {
    base = appdata;
  } else {
    const char* home = std::getenv("HOME");
    base = home ? std::filesystem::path(home) : std::filesystem::current_path();
  }
  return base / "Quillet";
}

std::filesystem::path data_dir() {
  std::filesystem::path dir = data_dir_location();
  create_data_dir(dir);
  return dir;
}

void create_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir, ec)) return;
  std::error_code exists_ec;
  std::string why = std::filesystem::exists(dir, exists_ec) ? "something that is not a folder stands at that path"
                    : ec                                    ? ec.message()
                                                            : "it is not a folder";
  fail("StorageError", "cannot create the data folder " + dir.string() + ": " + why);
}

std::filesystem::path get_db_path() { return data_dir() / "quillet.db"; }

// --- Store ----------------------------------------------------------------------------

Store::Store(std::filesystem::path file)
    : file_(std::move(file)), folder_(file_.parent_path()), state_(std::make_shared<detail::StoreState>()) {
  state_->path = file_.string();
  state_->id = next_store_id++;
}

Store::~Store() {
  // Every thread's connection closes now, not when that thread ends.
  std::lock_guard<std::mutex> lock(state_->threads_mutex);
  for (auto& weak : state_->threads)
    if (auto use = weak.lock()) use->connection.reset();
}

const std::filesystem::path& Store::file() const { return file_; }
const std::filesystem::path& Store::folder() const { return folder_; }

void Store::close_thread_connection() {
  ThreadConnection& t = detail::this_thread(*this);
  if (t.depth == 0) t.connection.reset();
}

Store::SmallCacheScope::SmallCacheScope(Store& store) : store_(store) {
  sql::Connection& conn = detail::thread_connection(store);
  sql::Statement size(conn, "PRAGMA cache_size");
  previous_ = size.step() ? std::stoll(size.text(0)) : -2000;
  conn.exec("PRAGMA cache_size=-2000");
}

Store::SmallCacheScope::~SmallCacheScope() {
  try {
    detail::thread_connection(store_).exec(("PRAGMA cache_size=" + std::to_string(previous_)).c_str());
  } catch (...) {
    // A connection that cannot take its size back keeps the small cache: slower, never wrong.
  }
}

namespace detail {

ThreadConnection& this_thread(Store& store) {
  const std::uint64_t id = store.state_->id;
  for (ThreadSlot& slot : thread_slots)
    if (slot.store_id == id) return *slot.use;
  // A thread's first call on this store; slots of stores that are gone are dropped first.
  std::erase_if(thread_slots, [](const ThreadSlot& slot) { return slot.store.expired(); });
  auto use =
      std::make_shared<ThreadConnection>(store.state_->path, store.state_->writer_turn, store.state_->data_epoch);
  {
    std::lock_guard<std::mutex> lock(store.state_->threads_mutex);
    auto& threads = store.state_->threads;
    std::erase_if(threads, [](const std::weak_ptr<ThreadConnection>& w) { return w.expired(); });
    threads.push_back(use);
  }
  thread_slots.push_back(ThreadSlot{id, store.state_, use});
  return *use;
}

sql::Connection& thread_connection(Store& store) {
  ThreadConnection& t = this_thread(store);
  if (!t.connection) {
    t.connection = open_connection(t.path);
    t.seen_data_version = -1;
    t.counts_commits = count_commits(*t.connection, t.commits);
    if (t.counts_commits) {
      // A new connection cannot tell which commits of other programs came after the answers
      // kept so far: it looks now, on its first use, rather than on its first cached answer
      // later, when dropping them would cost more.
      t.seen_data_version = data_version(*t.connection);
      t.commits.epoch->fetch_add(1);
    }
  }
  return *t.connection;
}

void in_transaction(Store& store, Access access, const std::function<void(sql::Connection&)>& work) {
  sql::Connection& conn = thread_connection(store);
  ThreadConnection& t = this_thread(store);
  // Inside an open transaction the call simply joins it: that transaction already lands whole
  // or not at all, and a savepoint per call would copy every page it first touches into a
  // statement journal. A caller that must undo one part alone holds a nested WriteTransaction.
  if (t.depth > 0) {
    require_open_transaction(conn);
    work(conn);
    return;
  }
  if (access == Access::write) {
    begin_writing(t, conn);
  } else {
    conn.exec("BEGIN");
    watch_from_begin(conn);
  }
  ++t.depth;
  try {
    work(conn);
  } catch (...) {
    --t.depth;
    try {
      conn.exec("ROLLBACK");
    } catch (...) {
      t.connection.reset();  // a connection in an unknown state is not reused
    }
    end_writing(t);
    throw;
  }
  --t.depth;
  try {
    settle_plan_marker(conn);
    conn.exec("COMMIT");
  } catch (...) {
    try {
      conn.exec("ROLLBACK");
    } catch (...) {
      t.connection.reset();
    }
    end_writing(t);
    throw;
  }
  end_writing(t);
}

}  // namespace detail

WriteTransaction::WriteTransaction(Store& store) : store_(store) {
  sql::Connection& conn = detail::thread_connection(store_);
  ThreadConnection& t = detail::this_thread(store_);
  if (t.depth == 0) {
    begin_writing(t, conn);
  } else {
    require_open_transaction(conn);
    conn.exec("SAVEPOINT tx");
  }
  ++t.depth;
}

WriteTransaction::~WriteTransaction() {
  if (done_) return;
  ThreadConnection& t = detail::this_thread(store_);
  --t.depth;
  try {
    if (t.depth > 0) detail::watch_savepoint_rolled_back(*t.connection);
    t.connection->exec(t.depth == 0 ? "ROLLBACK" : "ROLLBACK TO tx; RELEASE tx");
  } catch (...) {
    if (t.depth == 0) t.connection.reset();
  }
  if (t.depth == 0) end_writing(t);
}

void WriteTransaction::commit() {
  if (done_) return;
  ThreadConnection& t = detail::this_thread(store_);
  if (t.depth == 1) detail::settle_plan_marker(*t.connection);
  t.connection->exec(t.depth == 1 ? "COMMIT" : "RELEASE tx");
  done_ = true;
  --t.depth;
  if (t.depth == 0) end_writing(t);
}

ReadTransaction::ReadTransaction(Store& store) : store_(store) {
  sql::Connection& conn = detail::thread_connection(store_);
  ThreadConnection& t = detail::this_thread(store_);
  if (t.depth > 0) require_open_transaction(conn);
  // A deferred BEGIN takes its snapshot at the first read; the first statement below fixes it.
  conn.exec(t.depth == 0 ? "BEGIN; SELECT 1 FROM sqlite_master LIMIT 1" : "SAVEPOINT rtx");
  if (t.depth == 0) detail::watch_from_begin(conn);
  ++t.depth;
}

ReadTransaction::~ReadTransaction() {
  ThreadConnection& t = detail::this_thread(store_);
  --t.depth;
  try {
    t.connection->exec(t.depth == 0 ? "COMMIT" : "RELEASE rtx");
  } catch (...) {
    if (t.depth == 0) {
      try {
        t.connection->exec("ROLLBACK");
      } catch (...) {
        t.connection.reset();
      }
    }
  }
}

Json Store::cached_answer(const std::string& key, const std::function<Json()>& compute) {
  detail::thread_connection(*this);  // a new connection drops what was kept before the epoch is read
  detail::ThreadConnection& t = detail::this_thread(*this);
  if (t.depth > 0) return compute();
  detail::StoreState& state = *state_;
  // A connection that sees another's commit drops what was kept and looks once more, with a
  // snapshot taken after that: the answer it computes then is kept.
  for (bool looked_again = false;; looked_again = true) {
    // Read before the snapshot is taken: a commit counted in it is in the snapshot.
    const std::uint64_t epoch = state.data_epoch.load();
    ReadTransaction snapshot(*this);
    bool same_data = false;
    if (t.counts_commits) {
      const std::int64_t seen = data_version(*t.connection);
      same_data = seen >= 0 && seen == t.seen_data_version;
      if (!same_data) {
        t.seen_data_version = seen;
        state.data_epoch.fetch_add(1);
        if (!looked_again) continue;
      }
    }
    if (same_data) {
      std::lock_guard<std::mutex> lock(state.answers_mutex);
      auto it = state.answers.find(key);
      if (it != state.answers.end() && it->second.first == epoch) return it->second.second;
    }
    Json answer = compute();
    if (same_data) {
      constexpr std::size_t MAX_ANSWERS = 32;  // keys that name a day pile up over days
      std::lock_guard<std::mutex> lock(state.answers_mutex);
      if (state.answers.size() >= MAX_ANSWERS) state.answers.clear();
      state.answers.insert_or_assign(key, std::pair{epoch, answer});
    }
    return answer;
  }
}

}  // namespace quillet::database

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "backend/database/database.h"
#include "backend/database/store.h"
#include "common/errors.h"

namespace quillet::database {
namespace {

// Writers of this process take turns here before SQLite has to make them: SQLite's busy wait
// gives up after its timeout and lets no writer queue, so under load a waiting writer could fail
// while the file was never really stuck. Only another process can make a writer wait for the
// file now, and that wait is the busy timeout. Readers never take a turn (WAL lets them run
// beside the writer).
std::mutex& writer_turn() {
  static std::mutex turn;
  return turn;
}

struct ThreadState {
  std::string path;
  std::unique_ptr<sql::Connection> connection;
  int depth = 0;  // open transactions and savepoints on this thread
  std::unique_lock<std::mutex> writing{writer_turn(), std::defer_lock};  // held by an outer write transaction
};

thread_local ThreadState state;

// Takes this thread's turn to write, then begins the outer write transaction.
void begin_writing(sql::Connection& conn) {
  state.writing.lock();
  try {
    conn.exec("BEGIN IMMEDIATE");
    detail::watch_from_begin(conn);
  } catch (...) {
    state.writing.unlock();
    throw;
  }
}

void end_writing() {
  if (state.writing.owns_lock()) state.writing.unlock();
}

// Inside an open transaction every operation joins it; when the database has rolled that
// transaction back (after an I/O fault or a full disk), running on would commit each later
// statement by itself, so the operation fails instead.
void require_open_transaction(sql::Connection& conn) {
  if (sqlite3_get_autocommit(conn.handle()))
    fail("StorageError", "the enclosing transaction was rolled back by the database");
}

std::unique_ptr<sql::Connection> open_connection(const std::string& path) {
  auto conn = std::make_unique<sql::Connection>(path);
  sqlite3_busy_timeout(conn->handle(), 5000);
  conn->exec("PRAGMA journal_mode=WAL");
  conn->exec("PRAGMA foreign_keys=ON");
  // WAL with synchronous=NORMAL never corrupts the file; a power cut may lose the last
  // commits. The storage benchmark shows the per-commit cost this saves.
  conn->exec("PRAGMA synchronous=NORMAL");
  // SQLite's default page cache (2 MB) is smaller than the file of a large plan, and a rebuild
  // reads the sessions again and again; the cache grows only as pages are read, up to 64 MB.
  conn->exec("PRAGMA cache_size=-65536");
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
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return dir;
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir, ec)) return dir;
  std::error_code exists_ec;
  std::string why = std::filesystem::exists(dir, exists_ec) ? "something that is not a folder stands at that path"
                    : ec                                    ? ec.message()
                                                            : "it is not a folder";
  fail("StorageError", "cannot create the data folder " + dir.string() + ": " + why);
}

std::filesystem::path get_db_path() { return data_dir() / "quillet.db"; }

void close_thread_connection() {
  if (state.depth == 0) state.connection.reset();
}

namespace detail {

sql::Connection& thread_connection() {
  if (state.depth > 0) return *state.connection;  // stay on the transaction's file
  std::string path = get_db_path().string();
  if (!state.connection || state.path != path) {
    state.connection.reset();
    state.connection = open_connection(path);
    state.path = path;
  }
  return *state.connection;
}

void in_transaction(Access access, const std::function<void(sql::Connection&)>& work) {
  sql::Connection& conn = thread_connection();
  // Inside an open transaction the call simply joins it: that transaction already lands whole
  // or not at all, and a savepoint per call would copy every page it first touches into a
  // statement journal. A caller that must undo one part alone holds a nested WriteTransaction.
  if (state.depth > 0) {
    require_open_transaction(conn);
    work(conn);
    return;
  }
  if (access == Access::write) {
    begin_writing(conn);
  } else {
    conn.exec("BEGIN");
    watch_from_begin(conn);
  }
  ++state.depth;
  try {
    work(conn);
  } catch (...) {
    --state.depth;
    try {
      conn.exec("ROLLBACK");
    } catch (...) {
      state.connection.reset();  // a connection in an unknown state is not reused
    }
    end_writing();
    throw;
  }
  --state.depth;
  try {
    settle_plan_marker(conn);
    conn.exec("COMMIT");
  } catch (...) {
    try {
      conn.exec("ROLLBACK");
    } catch (...) {
      state.connection.reset();
    }
    end_writing();
    throw;
  }
  end_writing();
}

}  // namespace detail

WriteTransaction::WriteTransaction() {
  sql::Connection& conn = detail::thread_connection();
  if (state.depth == 0) {
    begin_writing(conn);
  } else {
    require_open_transaction(conn);
    conn.exec("SAVEPOINT tx");
  }
  ++state.depth;
}

WriteTransaction::~WriteTransaction() {
  if (done_) return;
  --state.depth;
  try {
    if (state.depth > 0) detail::watch_savepoint_rolled_back(*state.connection);
    state.connection->exec(state.depth == 0 ? "ROLLBACK" : "ROLLBACK TO tx; RELEASE tx");
  } catch (...) {
    if (state.depth == 0) state.connection.reset();
  }
  if (state.depth == 0) end_writing();
}

void WriteTransaction::commit() {
  if (done_) return;
  if (state.depth == 1) detail::settle_plan_marker(*state.connection);
  state.connection->exec(state.depth == 1 ? "COMMIT" : "RELEASE tx");
  done_ = true;
  --state.depth;
  if (state.depth == 0) end_writing();
}

ReadTransaction::ReadTransaction() {
  sql::Connection& conn = detail::thread_connection();
  if (state.depth > 0) require_open_transaction(conn);
  // A deferred BEGIN takes its snapshot at the first read; the first statement below fixes it.
  conn.exec(state.depth == 0 ? "BEGIN; SELECT 1 FROM sqlite_master LIMIT 1" : "SAVEPOINT rtx");
  if (state.depth == 0) detail::watch_from_begin(conn);
  ++state.depth;
}

ReadTransaction::~ReadTransaction() {
  --state.depth;
  try {
    state.connection->exec(state.depth == 0 ? "COMMIT" : "RELEASE rtx");
  } catch (...) {
    if (state.depth == 0) {
      try {
        state.connection->exec("ROLLBACK");
      } catch (...) {
        state.connection.reset();
      }
    }
  }
}

}  // namespace quillet::database

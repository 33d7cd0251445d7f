#include <cstdlib>
#include <memory>
#include <string>

#include "backend/database/database.h"
#include "backend/database/store.h"
#include "common/errors.h"

namespace quillet::database {
namespace {

struct ThreadState {
  std::string path;
  std::unique_ptr<sql::Connection> connection;
  int depth = 0;  // open transactions and savepoints on this thread
};

thread_local ThreadState state;

std::unique_ptr<sql::Connection> open_connection(const std::string& path) {
  auto conn = std::make_unique<sql::Connection>(path);
  sqlite3_busy_timeout(conn->handle(), 5000);
  conn->exec("PRAGMA journal_mode=WAL");
  conn->exec("PRAGMA foreign_keys=ON");
  // WAL with synchronous=NORMAL never corrupts the file; a power cut may lose the last
  // commits. The storage benchmark shows the per-commit cost this saves.
  conn->exec("PRAGMA synchronous=NORMAL");
  return conn;
}

}  // namespace

std::filesystem::path data_dir() {
  const char* appdata = std::getenv("APPDATA");
  std::filesystem::path base;
  if (appdata) {
    base = appdata;
  } else {
    const char* home = std::getenv("HOME");
    base = home ? std::filesystem::path(home) : std::filesystem::current_path();
  }
  std::filesystem::path dir = base / "Quillet";
  std::filesystem::create_directories(dir);
  return dir;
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
  bool outer = state.depth == 0;
  if (outer) {
    conn.exec(access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN");
  } else {
    conn.exec("SAVEPOINT op");
  }
  ++state.depth;
  try {
    work(conn);
  } catch (...) {
    --state.depth;
    try {
      conn.exec(outer ? "ROLLBACK" : "ROLLBACK TO op; RELEASE op");
    } catch (...) {
      if (outer) state.connection.reset();  // a connection in an unknown state is not reused
    }
    throw;
  }
  --state.depth;
  try {
    conn.exec(outer ? "COMMIT" : "RELEASE op");
  } catch (...) {
    if (outer) {
      try { conn.exec("ROLLBACK"); } catch (...) { state.connection.reset(); }
    }
    throw;
  }
}

}  // namespace detail

WriteTransaction::WriteTransaction() {
  sql::Connection& conn = detail::thread_connection();
  conn.exec(state.depth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT tx");
  ++state.depth;
}

WriteTransaction::~WriteTransaction() {
  if (done_) return;
  --state.depth;
  try {
    state.connection->exec(state.depth == 0 ? "ROLLBACK" : "ROLLBACK TO tx; RELEASE tx");
  } catch (...) {
    if (state.depth == 0) state.connection.reset();
  }
}

void WriteTransaction::commit() {
  if (done_) return;
  state.connection->exec(state.depth == 1 ? "COMMIT" : "RELEASE tx");
  done_ = true;
  --state.depth;
}

}  // namespace quillet::database

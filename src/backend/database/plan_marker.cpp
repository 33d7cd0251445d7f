// The plan marker: which full rebuild the file's rows are the result of, kept exact by the
// transactions. Each connection counts the rows it changes (sqlite3_total_changes64, which
// also counts a whole-table delete); an outer transaction remembers that count at the moment
// the file last matched its marker, and its commit clears the marker when the count moved on
// or a savepoint was rolled back (its changes were counted, their undoing is not).
#include <string>

#include "backend/database/database.h"
#include "backend/database/store.h"

namespace quillet::database {
namespace {

std::int64_t changes_of(sql::Connection& conn) { return sqlite3_total_changes64(conn.handle()); }

bool unchanged_since_marker(sql::Connection& conn) {
  return !conn.marker_watch.unsure && changes_of(conn) == conn.marker_watch.clean_at;
}

}  // namespace

namespace detail {

void watch_from_begin(sql::Connection& conn) { conn.marker_watch = {changes_of(conn), false}; }

void watch_savepoint_rolled_back(sql::Connection& conn) { conn.marker_watch.unsure = true; }

void settle_plan_marker(sql::Connection& conn) {
  if (unchanged_since_marker(conn)) return;
  sqlite3* db = conn.handle();
  sqlite3_stmt* clear = nullptr;
  int rc = sqlite3_prepare_v2(db, "DELETE FROM plan_marker", -1, &clear, nullptr);
  if (rc != SQLITE_OK) {
    // A file not brought up to date yet (the first writes of init_db) holds no marker.
    const bool no_table = std::string(sqlite3_errmsg(db)).rfind("no such table", 0) == 0;
    sqlite3_finalize(clear);
    if (no_table) return;
    sql::check(rc, db, "clearing the plan marker");
  }
  rc = sqlite3_step(clear);
  sqlite3_finalize(clear);
  sql::check(rc, db, "clearing the plan marker");
}

}  // namespace detail

void Store::mark_plan_rebuilt(const std::string& day, const std::string& build) {
  detail::write(*this, [&](sql::Connection& c) {
    c.exec("DELETE FROM plan_marker");
    sql::Statement insert(c, "INSERT INTO plan_marker (day, build) VALUES (?, ?)");
    insert.bind_text(1, day);
    insert.bind_text(2, build);
    insert.run();
    c.marker_watch = {changes_of(c), false};
  });
}

bool Store::plan_rebuilt_for(const std::string& day, const std::string& build) {
  bool rebuilt = false;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    if (!unchanged_since_marker(c)) return;
    sql::Statement st(c, "SELECT day, build FROM plan_marker");
    rebuilt = st.step() && st.text(0) == day && st.text(1) == build && !st.step();
  });
  return rebuilt;
}

}  // namespace quillet::database

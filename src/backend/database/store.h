#pragma once
// How storage operations get their connection and transaction (internal).
//
// Each thread keeps one open connection per database path. An operation runs inside
// `in_transaction`: when the thread holds a WriteTransaction the operation joins it,
// otherwise it is a transaction of its own.
#include <functional>

#include "backend/database/sqlite.h"

namespace quillet::database::detail {

enum class Access { read, write };

// The calling thread's connection to the current database path, opened and set up on demand.
sql::Connection& thread_connection();

void in_transaction(Access access, const std::function<void(sql::Connection&)>& work);

// The plan marker's bookkeeping around an outer transaction (plan_marker.cpp): called after its
// BEGIN, after a savepoint's rollback, and before its COMMIT, which first clears the marker when
// the transaction changed rows after the last full rebuild it made (or without one).
void watch_from_begin(sql::Connection& conn);
void watch_savepoint_rolled_back(sql::Connection& conn);
void settle_plan_marker(sql::Connection& conn);

template <class F>
Json read(F&& work) {
  Json out;
  in_transaction(Access::read, [&](sql::Connection& c) { out = work(c); });
  return out;
}

template <class F>
void write(F&& work) {
  in_transaction(Access::write, [&](sql::Connection& c) { work(c); });
}

}  // namespace quillet::database::detail

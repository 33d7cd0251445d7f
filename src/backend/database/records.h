#pragma once
// The shared shapes of the record operations (internal to the storage module).
#include <string>
#include <vector>

#include "backend/database/sqlite.h"
#include "backend/database/table_statements.h"

namespace quillet::database::detail {

// Every row a query returns, as a list of records.
Json select_rows(sql::Connection& c, const std::string& query, const std::vector<Json>& params = {});
// The rowids of the sessions dated ?1, found in the status-day index (history.cpp).
std::string sessions_of_day_rowids();
Json select_one(sql::Connection& c, const std::string& query, const std::vector<Json>& params);

// Plain insert of the table's insert_columns; each must be a key of `record` (its value may be null).
void insert_record(sql::Connection& c, Table table, const Json& record);
// UPDATE of one row by id; every key must be a real column of the table, else nothing is written.
void update_by_id(sql::Connection& c, const std::string& table, const std::string& id, const Json& updates);
void delete_by_id(sql::Connection& c, const std::string& table, const std::string& id);
void run(sql::Connection& c, const std::string& statement, const std::vector<Json>& params);

// Insert-or-skip with every column of the table, for undo and import. Absent keys take
// `defaults` (a map of column to value) or null; a row whose id is absent or null, already
// exists, or would put null into a NOT NULL column is skipped silently.
void restore_row(sql::Connection& c, Table table, const Json& defaults, const Json& data);
// The values restore_topic and restore_session give the keys a record leaves out ("topics",
// "sessions"; an empty map for any other table).
const Json& restore_defaults(Table table);

}  // namespace quillet::database::detail

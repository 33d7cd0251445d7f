#pragma once
// The write statements of every table, prepared once per connection (internal to the storage
// module).
//
// Each table has two kept statements: its INSERT naming the columns a new record must carry,
// and its insert-or-skip naming every column the file's table has (undo and import). Both are
// found by the table's number, never by their text, and bound value by value; a caller that
// holds typed values (the planner's new sessions) binds them without building a record.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/sqlite.h"
#include "backend/database/user_tables.h"

namespace quillet::database::detail {

// The tables of user data by number, in the order of USER_TABLES.
enum class Table : std::size_t {
  topics,
  sessions,
  exams,
  flashcards,
  special_dates,
  study_restrictions,
  fitness_sports,
  fitness_workouts,
  fitness_exercises,
};
static_assert(static_cast<std::size_t>(Table::fitness_exercises) + 1 == USER_TABLE_COUNT);

const std::string& table_name(Table table);
// The number of a table of user data; fails ("InvalidValue") for any other name.
Table table_of(std::string_view name);
// The columns a new record of the table must carry, in the order the INSERT binds them.
const std::vector<std::string>& insert_columns(Table table);

// "INSERT INTO table (insert_columns) VALUES (?, ...)": parameter i + 1 is insert_columns[i].
sql::Statement insert_statement(sql::Connection& c, Table table);

// "INSERT OR IGNORE INTO table (every column) VALUES (?, ...)": parameter i + 1 is
// restore_columns(c, table)[i], the table's columns as the file has them
// (Connection::forget_columns drops the statement with the columns after a migration).
sql::Statement restore_statement(sql::Connection& c, Table table);
const std::vector<std::string>& restore_columns(sql::Connection& c, Table table);

}  // namespace quillet::database::detail

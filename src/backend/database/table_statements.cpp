/*
 * Builds the INSERT and the insert-or-skip statement of each user table and hands them out through
 * the connection's kept slots. A table's number selects its name, its insert columns and both
 * slots, so the enum, USER_TABLES and INSERT_COLUMNS must stay in one order. The two statements
 * share one text builder and differ in the verb and in the column list: a fixed list for new
 * records, the file's own columns for restores.
 */
#include "backend/database/table_statements.h"

#include <array>

namespace quillet::database::detail {
namespace {

using Cols = std::vector<std::string>;

struct TableShape {
  std::string name;
  Cols insert_columns;
};

// The columns a new record of each table must carry, in the order of USER_TABLES.
const std::array<Cols, USER_TABLE_COUNT> INSERT_COLUMNS = {{
    {"id", "name", "subject", "priority", "description", "color", "ease_factor", "interval", "repetitions",
     "next_review_date", "session_duration", "stability", "difficulty", "created_at"},
    {"id", "topic_id", "topic_name", "subject", "scheduled_date", "scheduled_time", "scheduled_duration", "status",
     "is_rescheduled", "original_date", "reschedule_reason", "created_at"},
    {"id", "name", "subject", "exam_date", "importance", "topic_ids", "notes", "created_at"},
    {"id", "question", "answer", "subject", "topic_id", "ease_factor", "interval", "repetitions", "next_review_date",
     "created_at"},
    {"id", "name", "start_date", "end_date", "date_type", "max_priority", "start_time", "end_time", "created_at"},
    {"id", "name", "scope", "subject", "topic_id", "topic_name", "start_date", "end_date", "created_at"},
    {"id", "name", "color", "icon", "show_in_calendar", "use_scheduling", "ease_factor", "interval", "repetitions",
     "notes", "created_at"},
    {"id", "sport_id", "name", "scheduled_date", "scheduled_time", "duration", "status", "notes", "created_at"},
    {"id", "sport_id", "workout_id", "name", "sets", "reps", "weight", "duration_min", "distance", "notes",
     "order_index", "created_at"},
}};

// Pairs names and column lists by index on the first call and keeps them for the life of the
// program, so the references handed out by the functions below stay valid.
const std::array<TableShape, USER_TABLE_COUNT>& shapes() {
  static const std::array<TableShape, USER_TABLE_COUNT> all = [] {
    std::array<TableShape, USER_TABLE_COUNT> out;
    for (std::size_t i = 0; i < USER_TABLE_COUNT; ++i) out[i] = {std::string(USER_TABLES[i].name), INSERT_COLUMNS[i]};
    return out;
  }();
  return all;
}

const TableShape& shape(Table table) { return shapes()[static_cast<std::size_t>(table)]; }

// Kept statement slots: the INSERTs first, then the insert-or-skip statements.
std::size_t insert_slot(Table table) { return static_cast<std::size_t>(table); }
// With nine tables, sessions (number 1) has insert slot 1 and restore slot 10, so the two ranges
// never meet.
std::size_t restore_slot(Table table) { return USER_TABLE_COUNT + static_cast<std::size_t>(table); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// For the table t and the columns id and name this gives `INSERT INTO t ("id", "name") VALUES (?,
// ?)`: one mark per column, in the order of the list, which is the order callers bind in.
std::string insert_sql(const char* verb, const std::string& table, const Cols& columns) {
  std::string names, marks;
  for (const auto& col : columns) {
    names += (names.empty() ? "" : ", ") + quoted(col);
    marks += marks.empty() ? "?" : ", ?";
  }
  return std::string(verb) + " " + table + " (" + names + ") VALUES (" + marks + ")";
}

}  // namespace

const std::string& table_name(Table table) { return shape(table).name; }
Table table_of(std::string_view name) { return static_cast<Table>(user_table_index(name)); }
const Cols& insert_columns(Table table) { return shape(table).insert_columns; }

sql::Statement insert_statement(sql::Connection& c, Table table) {
  const TableShape& s = shape(table);
  return sql::Statement(
      c, c.kept(insert_slot(table), [&] { return insert_sql("INSERT INTO", s.name, s.insert_columns); }));
}

const Cols& restore_columns(sql::Connection& c, Table table) { return c.columns_of(shape(table).name); }

// The column list comes from the connection, not from INSERT_COLUMNS, so a restored row can also
// carry columns a new record leaves to their defaults.
sql::Statement restore_statement(sql::Connection& c, Table table) {
  return sql::Statement(c, c.kept(restore_slot(table), [&] {
    return insert_sql("INSERT OR IGNORE INTO", shape(table).name, restore_columns(c, table));
  }));
}

}  // namespace quillet::database::detail

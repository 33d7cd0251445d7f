/*
 * Reads and writes rows as JSON records over one connection. The two selects return rows as JSON,
 * while updates and deletes build their SQL text and hand it to run. Inserts and restores take a
 * table's column list and its prepared statement and bind by position, so both must list the
 * columns in the same order. Inserts and updates refuse lists and maps, whereas restore_row stores
 * them as JSON text.
 */
#include "backend/database/records.h"

#include <algorithm>

#include "common/errors.h"

namespace quillet::database::detail {
namespace {

const Json& storable(const Json& value, const std::string& column) {
  if (value.is_array() || value.is_object())
    fail("InvalidValue", "column " + column + " cannot hold a " + std::string(value.type_name()));
  return value;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// A named object, so that restore_row can hold a reference to it when neither the record nor the
// defaults have the column.
const Json NULL_VALUE = nullptr;

}  // namespace

Json select_rows(sql::Connection& c, const std::string& query, const std::vector<Json>& params) {
  sql::Statement st(c, query);
  st.bind_all(params);
  Json rows = Json::array();
  while (st.step()) rows.push_back(st.row());
  return rows;
}

Json select_one(sql::Connection& c, const std::string& query, const std::vector<Json>& params) {
  sql::Statement st(c, query);
  st.bind_all(params);
  // No matching row gives JSON null; rows after the first are not read.
  return st.step() ? st.row() : Json(nullptr);
}

void insert_record(sql::Connection& c, Table table, const Json& record) {
  const std::string& name = table_name(table);
  if (!record.is_object()) fail("InvalidValue", "a " + name + " record must be a map");
  const auto& columns = insert_columns(table);
  sql::Statement st = insert_statement(c, table);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Only the table's insert columns are looked up, so other keys in the record are ignored.
    auto it = record.find(columns[i]);
    if (it == record.end()) fail("MissingKey", "a " + name + " record needs the key '" + columns[i] + "'");
    st.bind(static_cast<int>(i + 1), storable(*it, columns[i]));
  }
  st.run();
}

void update_by_id(sql::Connection& c, const std::string& table, const std::string& id, const Json& updates) {
  if (!updates.is_object()) fail("InvalidValue", "a change set must be a map");
  // Without an assignment the UPDATE would be malformed SQL.
  if (updates.empty()) return;
  const auto& columns = c.columns_of(table);
  std::string assignments;
  std::vector<Json> values;
  for (auto it = updates.begin(); it != updates.end(); ++it) {
    // The key becomes part of the SQL text, so it must match a real column first. One bad key
    // stops the whole change, since the statement runs only after the loop.
    if (std::find(columns.begin(), columns.end(), it.key()) == columns.end())
      fail("UnknownColumn", "'" + it.key() + "' is not a column of " + table);
    assignments += (assignments.empty() ? "" : ", ") + quoted(it.key()) + " = ?";
    values.push_back(storable(it.value(), it.key()));
  }
  // The id goes last because its placeholder does: name and priority give SET "name" = ?,
  // "priority" = ? WHERE id = ?, with three values. An unknown id changes no row.
  values.emplace_back(id);
  run(c, "UPDATE " + table + " SET " + assignments + " WHERE id = ?", values);
}

void delete_by_id(sql::Connection& c, const std::string& table, const std::string& id) {
  run(c, "DELETE FROM " + table + " WHERE id = ?", {id});
}

void run(sql::Connection& c, const std::string& statement, const std::vector<Json>& params) {
  sql::Statement st(c, statement);
  st.bind_all(params);
  st.run();
}

void restore_row(sql::Connection& c, Table table, const Json& defaults, const Json& data) {
  if (!data.is_object()) return;
  auto id = data.find("id");
  // SQLite lets a TEXT primary key hold null, so the key alone would not keep such a row out.
  if (id == data.end() || id->is_null()) return;
  const auto& columns = restore_columns(c, table);
  sql::Statement st = restore_statement(c, table);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& col = columns[i];
    auto it = data.find(col);
    // Defaults serve absent keys only; a key present with null stays null.
    auto fallback = it == data.end() ? defaults.find(col) : defaults.end();
    const Json& value = it != data.end() ? *it : fallback != defaults.end() ? *fallback : NULL_VALUE;
    st.bind(static_cast<int>(i + 1), value);  // lists and maps bind as JSON text
  }
  st.run();
}

}  // namespace quillet::database::detail

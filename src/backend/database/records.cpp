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
  return st.step() ? st.row() : Json(nullptr);
}

void insert_listed(sql::Connection& c, const std::string& table, const std::vector<std::string>& columns,
                   const Json& record) {
  if (!record.is_object()) fail("InvalidValue", "a " + table + " record must be a map");
  std::vector<Json> values;
  std::string names, marks;
  for (const auto& col : columns) {
    auto it = record.find(col);
    if (it == record.end()) fail("MissingKey", "a " + table + " record needs the key '" + col + "'");
    values.push_back(storable(*it, col));
    names += (names.empty() ? "" : ", ") + col;
    marks += marks.empty() ? "?" : ", ?";
  }
  run(c, "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
}

void update_by_id(sql::Connection& c, const std::string& table, const std::string& id, const Json& updates) {
  if (!updates.is_object()) fail("InvalidValue", "a change set must be a map");
  if (updates.empty()) return;
  const auto& columns = c.columns_of(table);
  std::string assignments;
  std::vector<Json> values;
  for (auto it = updates.begin(); it != updates.end(); ++it) {
    if (std::find(columns.begin(), columns.end(), it.key()) == columns.end())
      fail("UnknownColumn", "'" + it.key() + "' is not a column of " + table);
    assignments += (assignments.empty() ? "" : ", ") + quoted(it.key()) + " = ?";
    values.push_back(storable(it.value(), it.key()));
  }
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

void restore_row(sql::Connection& c, const std::string& table, const Json& defaults, const Json& data) {
  if (!data.is_object()) return;
  auto id = data.find("id");
  if (id == data.end() || id->is_null()) return;
  const auto& columns = c.columns_of(table);
  std::string names, marks;
  std::vector<Json> values;
  for (const auto& col : columns) {
    auto it = data.find(col);
    Json value = it != data.end() ? *it : (defaults.contains(col) ? defaults[col] : Json(nullptr));
    values.push_back(value.is_array() || value.is_object() ? Json(value.dump()) : value);
    names += (names.empty() ? "" : ", ") + quoted(col);
    marks += marks.empty() ? "?" : ", ?";
  }
  run(c, "INSERT OR IGNORE INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
}

}  // namespace quillet::database::detail

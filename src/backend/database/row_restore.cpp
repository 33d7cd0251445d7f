/*
 * Resolves the caller's keys to column positions once, then feeds row after row through a single
 * prepared statement. Each row goes begin, binds, insert: the binds note which columns they
 * filled, and insert gives the remaining ones their defaults.
 */
#include "backend/database/row_restore.h"

#include "backend/database/records.h"
#include "backend/database/store.h"
#include "backend/database/table_statements.h"

namespace quillet::database {

struct RowRestore::Rows {
  Rows(sql::Connection& c, detail::Table table) : statement(detail::restore_statement(c, table)) {}
  sql::Statement statement;
  std::vector<Json> defaults;         // per column
  std::vector<int> column_of_key;     // per key: its column's position, or -1
  // Compared with `row`, so nothing needs clearing between rows: if row 3 binds only the id, the
  // name's entry is still 2 or less and its default is used.
  std::vector<std::size_t> bound_in;  // per column: the row that bound it last
  std::size_t row = 0;                // the row begun last, from 1

  // The statement's parameter of the key's column, marked bound in this row; 0 for none.
  int parameter(std::size_t key) {
    // The key is not range-checked; it must be a position in the constructor's `keys`.
    const int column = column_of_key[key];
    if (column < 0) return 0;
    bound_in[static_cast<std::size_t>(column)] = row;
    // SQLite numbers parameters from 1, which leaves 0 free to mean no column.
    return column + 1;
  }
};

RowRestore::RowRestore(Store& store, std::string_view table, const std::vector<std::string>& keys) {
  const detail::Table number = detail::table_of(table);
  sql::Connection& conn = detail::thread_connection(store);
  rows_ = std::make_unique<Rows>(conn, number);
  const std::vector<std::string>& columns = detail::restore_columns(conn, number);
  const Json& defaults = detail::restore_defaults(number);
  // Kept in column order, so that one index serves the defaults, bound_in and the statement's
  // parameters.
  for (const std::string& column : columns) {
    auto it = defaults.find(column);
    rows_->defaults.push_back(it != defaults.end() ? *it : Json(nullptr));
  }
  rows_->column_of_key.assign(keys.size(), -1);
  for (std::size_t k = 0; k < keys.size(); ++k)
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (keys[k] == columns[c]) rows_->column_of_key[k] = static_cast<int>(c);
  // Rows count from 1, so 0 means never bound. Before the first begin, `row` is 0 too, and insert
  // would take every column as bound.
  rows_->bound_in.assign(columns.size(), 0);
}

// Defined here because unique_ptr needs the complete Rows to destroy it.
RowRestore::~RowRestore() = default;

void RowRestore::begin() {
  rows_->statement.reset();  // also after a refused row, whose step left the statement unreset
  ++rows_->row;
}

// Counts as a value given: the column stays null and does not take its default.
void RowRestore::bind_null(std::size_t key) {
  if (int at = rows_->parameter(key)) rows_->statement.bind_null(at);
}
void RowRestore::bind_integer(std::size_t key, std::int64_t value) {
  if (int at = rows_->parameter(key)) rows_->statement.bind_int(at, value);
}
void RowRestore::bind_real(std::size_t key, double value) {
  if (int at = rows_->parameter(key)) rows_->statement.bind_real(at, value);
}
void RowRestore::bind_text(std::size_t key, std::string_view value) {
  if (int at = rows_->parameter(key)) rows_->statement.bind_text(at, value);
}
void RowRestore::bind_json(std::size_t key, const Json& value) {
  if (int at = rows_->parameter(key)) rows_->statement.bind(at, value);
}

void RowRestore::insert() {
  Rows& r = *rows_;
  // SQLite's reset keeps bound values, so a column skipped in this row could otherwise carry over
  // the value of an earlier one.
  for (std::size_t c = 0; c < r.bound_in.size(); ++c)
    if (r.bound_in[c] != r.row) r.statement.bind(static_cast<int>(c + 1), r.defaults[c]);
  r.statement.run();
}

}  // namespace quillet::database

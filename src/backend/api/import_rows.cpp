#include "backend/api/import_rows.h"

#include "backend/database/records.h"
#include "backend/database/store.h"
#include "common/errors.h"

namespace quillet::api::import {
namespace detail = database::detail;

RowRestore::RowRestore(database::Store& store, detail::Table table, const CompactList& list)
    : table_(detail::table_name(table)),
      list_(list),
      conn_(detail::thread_connection(store)),
      statement_(detail::restore_statement(conn_, table)) {
  const std::vector<std::string>& columns = detail::restore_columns(conn_, table);
  const Json& defaults = detail::restore_defaults(table);
  for (const std::string& column : columns) {
    auto it = defaults.find(column);
    defaults_.push_back(it != defaults.end() ? *it : Json(nullptr));
  }
  column_of_key_.assign(list.keys.size(), -1);
  for (std::size_t k = 0; k < list.keys.size(); ++k) {
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (list.keys[k] == columns[c]) column_of_key_[k] = static_cast<int>(c);
    if (list.keys[k] == "id") id_key_ = static_cast<int>(k);
  }
  bound_in_.assign(columns.size(), 0);
}

void RowRestore::restore(std::size_t index) {
  auto [first, end] = list_.cells_of(index);
  // A repeated key counts with its later value, as in the parsed document.
  const Cell* id = nullptr;
  for (std::size_t i = first; i < end; ++i)
    if (static_cast<int>(list_.cells[i].key) == id_key_) id = &list_.cells[i];
  if (!id || id->kind() == Cell::Kind::null) return;  // the storage's restore skips such a record

  statement_.reset();  // also after a refused entry, whose step left the statement unreset
  const std::size_t mark = index + 1;
  for (std::size_t i = first; i < end; ++i) {
    const Cell* cell = &list_.cells[i];
    const int column = column_of_key_[cell->key];
    if (column < 0) continue;
    bound_in_[static_cast<std::size_t>(column)] = mark;
    const int at = column + 1;
    switch (cell->kind()) {
      case Cell::Kind::null:
        statement_.bind_null(at);
        break;
      case Cell::Kind::integer:
        statement_.bind_int(at, cell->integer);
        break;
      case Cell::Kind::real:
        statement_.bind_real(at, cell->real);
        break;
      case Cell::Kind::text:
        statement_.bind_text(at, list_.text_of(*cell));
        break;
      case Cell::Kind::nested:
        statement_.bind(at, list_.nested[cell->offset]);
        break;  // as JSON text
    }
  }
  for (std::size_t c = 0; c < bound_in_.size(); ++c)
    if (bound_in_[c] != mark) statement_.bind(static_cast<int>(c + 1), defaults_[c]);
  statement_.run();
}

}  // namespace quillet::api::import

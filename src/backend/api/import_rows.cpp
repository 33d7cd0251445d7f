/*
 * Writes the map entries of a compact list as table rows. The constructor finds which key index
 * stands for "id"; restore looks for that index among an entry's cells, then binds every cell by
 * its key index and inserts the row.
 */
#include "backend/api/import_rows.h"

namespace quillet::api::import {

RowRestore::RowRestore(database::Store& store, const std::string& table, const CompactList& list)
    : list_(list), rows_(store, table, list.keys) {
  // Without an "id" key id_key_ stays -1, which no cell's unsigned 24-bit key equals, so restore
  // skips every entry.
  for (std::size_t k = 0; k < list.keys.size(); ++k)
    if (list.keys[k] == "id") id_key_ = static_cast<int>(k);
}

void RowRestore::restore(std::size_t index) {
  auto [first, end] = list_.cells_of(index);
  // A repeated key counts with its later value, as in the parsed document.
  const Cell* id = nullptr;
  // The loop runs on after a match: {"id":"a","id":null} ends on the null and is skipped.
  for (std::size_t i = first; i < end; ++i)
    if (static_cast<int>(list_.cells[i].key) == id_key_) id = &list_.cells[i];
  if (!id || id->kind() == Cell::Kind::null) return;  // the storage's restore skips such a record

  rows_.begin();
  for (std::size_t i = first; i < end; ++i) {
    const Cell& cell = list_.cells[i];
    switch (cell.kind()) {
      case Cell::Kind::null:
        rows_.bind_null(cell.key);
        break;
      case Cell::Kind::integer:
        rows_.bind_integer(cell.key, cell.integer);
        break;
      case Cell::Kind::real:
        rows_.bind_real(cell.key, cell.real);
        break;
      case Cell::Kind::text:
        rows_.bind_text(cell.key, list_.text_of(cell));
        break;
      case Cell::Kind::nested:
        rows_.bind_json(cell.key, list_.nested[cell.offset]);
        break;
    }
  }
  rows_.insert();
}

}  // namespace quillet::api::import

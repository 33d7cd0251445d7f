#include "backend/api/import_checks.h"

#include <string>

#include "backend/api/stored_values.h"
#include "common/errors.h"

namespace quillet::api::import {
namespace {

stored::Value value_of(const CompactList& list, const Cell& cell) {
  stored::Value v;
  switch (cell.kind) {
    case Cell::Kind::null:
      break;
    case Cell::Kind::integer:
      v.kind = stored::Value::Kind::integer;
      v.integer = cell.integer;
      break;
    case Cell::Kind::real:
      v.kind = stored::Value::Kind::real;
      v.real = cell.real;
      break;
    case Cell::Kind::text:
      v.kind = stored::Value::Kind::text;
      v.text = list.text_of(cell);
      break;
    case Cell::Kind::nested:
      v.kind = stored::Value::Kind::nested;
      break;
  }
  return v;
}

}  // namespace

void check_entry(std::string_view table, const CompactList& list, std::size_t index) {
  const CompactList::Entry& entry = list.entries[index];
  if (!entry.is_map) return;
  const Cell* first = list.cells.data() + entry.first;
  const Cell* end = first + entry.count;
  for (const Cell* cell = first; cell != end; ++cell) {
    bool repeated_later = false;
    for (const Cell* later = cell + 1; later != end && !repeated_later; ++later)
      repeated_later = later->key == cell->key;
    if (repeated_later) continue;
    const std::string why = stored::problem(table, list.keys[cell->key], value_of(list, *cell));
    if (!why.empty()) fail("InvalidValue", why);
  }
}

}  // namespace quillet::api::import

#include "backend/api/import_checks.h"

#include <string>

#include "backend/api/stored_values.h"
#include "common/errors.h"

namespace quillet::api::import {
namespace {

stored::Value value_of(const CompactList& list, const Cell& cell) {
  stored::Value v;
  switch (cell.kind()) {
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
  auto [first, end] = list.cells_of(index);
  for (std::size_t i = first; i < end; ++i) {
    const Cell& cell = list.cells[i];
    bool repeated_later = false;
    for (std::size_t later = i + 1; later < end && !repeated_later; ++later)
      repeated_later = list.cells[later].key == cell.key;
    if (repeated_later) continue;
    const std::string why = stored::problem(table, list.keys[cell.key], value_of(list, cell));
    if (!why.empty()) fail("InvalidValue", why);
  }
}

}  // namespace quillet::api::import

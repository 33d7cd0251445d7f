/*
 * Turns the compact cells of an import entry into stored values and puts each through its column's
 * check, failing at the first problem found.
 */
#include "backend/api/import_checks.h"

#include <string>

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
    // Only the kind is passed on; the nested content is not copied.
    case Cell::Kind::nested:
      v.kind = stored::Value::Kind::nested;
      break;
  }
  return v;
}

}  // namespace

// Checks stand in the order of list.keys, so a cell's key indexes both; the list must outlive this
// object and gain no keys.
EntryChecks::EntryChecks(std::string_view table, const CompactList& list) : list_(list), last_cell_(list.keys.size()) {
  checks_.reserve(list.keys.size());
  for (const std::string& key : list.keys) checks_.emplace_back(table, key);
}

void EntryChecks::check(std::size_t index) {
  auto [first, end] = list_.cells_of(index);
  // Slots left from earlier entries need no reset: only keys of this entry are read, and those
  // were just overwritten.
  for (std::size_t i = first; i < end; ++i) last_cell_[list_.cells[i].key] = i;
  for (std::size_t i = first; i < end; ++i) {
    const Cell& cell = list_.cells[i];
    if (last_cell_[cell.key] != i) continue;  // repeated later
    const std::string why = checks_[cell.key].problem(value_of(list_, cell));
    if (!why.empty()) fail("InvalidValue", why);
  }
}

}  // namespace quillet::api::import

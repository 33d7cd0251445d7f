#pragma once
// The checks an import entry passes before it is restored (internal to the API module): every
// value one its column may hold (stored_values.h).
#include <cstddef>
#include <string_view>
#include <vector>

#include "backend/api/import_document.h"
#include "backend/api/stored_values.h"
#include "common/json.h"

namespace quillet::api::import {

// The checks of one table's entries in a compact list, each key's rules found once.
class EntryChecks {
 public:
  EntryChecks(std::string_view table, const CompactList& list);

  // Fails ("InvalidValue") when map entry `index` of the list holds a value that the table
  // cannot store. A repeated key is checked with its later value, the one restored.
  void check(std::size_t index);

 private:
  const CompactList& list_;
  std::vector<stored::ColumnCheck> checks_;  // per key of the list
  std::vector<std::size_t> last_cell_;       // per key: its last cell in the entry checked
};

}  // namespace quillet::api::import

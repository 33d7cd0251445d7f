#pragma once
// The checks an import entry passes before it is restored (internal to the API module): every
// value one its column may hold (stored_values.h).
#include <cstddef>
#include <string_view>

#include "backend/api/import_document.h"
#include "common/json.h"

namespace quillet::api::import {

// Fails ("InvalidValue") when map entry `index` of a compact list holds a value that `table`
// cannot store. A repeated key is checked with its later value, the one restored.
void check_entry(std::string_view table, const CompactList& list, std::size_t index);

}  // namespace quillet::api::import

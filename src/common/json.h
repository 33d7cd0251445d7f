#pragma once
// The one JSON value type of the program: objects keep their insertion order, so a record's
// keys stay in column order from storage to the pages.
#include <nlohmann/json.hpp>

namespace quillet {
using Json = nlohmann::ordered_json;
}  // namespace quillet

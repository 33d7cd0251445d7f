#pragma once
// Reading the maps the pages send (internal to the API).
#include <string>
#include <string_view>

#include "common/json.h"

namespace quillet::api {

// The argument as a map; anything else is a failure ("InvalidValue").
const Json& input_map(const Json& value, std::string_view what);
// A key the record cannot do without; absent is a failure ("MissingKey").
const Json& required(const Json& input, std::string_view key);
// The value of `key`, or `fallback` when the key is absent.
Json value_or(const Json& input, std::string_view key, Json fallback);
// Only the listed keys of `input`, in the input's order.
Json only_keys(const Json& input, std::initializer_list<std::string_view> keys);
// The argument as an id text; anything else is a failure.
std::string id_text(const Json& value, std::string_view what);

}  // namespace quillet::api

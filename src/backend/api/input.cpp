#include "backend/api/input.h"

#include <algorithm>

#include "common/errors.h"

namespace quillet::api {

const Json& input_map(const Json& value, std::string_view what) {
  if (!value.is_object()) fail("InvalidValue", std::string(what) + " must be a map, not " + value.type_name());
  return value;
}

const Json& required(const Json& input, std::string_view key) {
  auto it = input.find(key);
  if (it == input.end()) fail("MissingKey", "'" + std::string(key) + "' is required");
  return *it;
}

Json value_or(const Json& input, std::string_view key, Json fallback) {
  auto it = input.find(key);
  return it == input.end() ? fallback : *it;
}

Json only_keys(const Json& input, std::initializer_list<std::string_view> keys) {
  Json out = Json::object();
  for (auto it = input.begin(); it != input.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) != keys.end()) out[it.key()] = it.value();
  return out;
}

std::string id_text(const Json& value, std::string_view what) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  fail("InvalidValue", std::string(what) + " must be an id text, not " + value.dump());
}

}  // namespace quillet::api

/*
 * Turns JSON values into the types the operations need, or calls fail with a message that mostly
 * names the argument. The stricter readers build on the plainer ones: whole_in on whole_arg,
 * planned_date_text on date_text, and optional_planned_date_arg on optional_date_arg followed by
 * planned_date_text. Nothing is kept between calls. Readers that return a reference point into the
 * value they were given, so that value must outlive the result.
 */
#include "backend/api/input.h"

#include <algorithm>
#include <cmath>

#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::api {

const Json& input_map(const Json& value, std::string_view what) {
  if (!value.is_object()) fail("InvalidValue", std::string(what) + " must be a map, not " + value.type_name());
  return value;
}

// Only absence fails; a key that is present with null passes, and its null is returned.
const Json& required(const Json& input, std::string_view key) {
  auto it = input.find(key);
  if (it == input.end()) fail("MissingKey", "'" + std::string(key) + "' is required");
  return *it;
}

// A key that holds null gives null, not the fallback.
Json value_or(const Json& input, std::string_view key, Json fallback) {
  auto it = input.find(key);
  if (it == input.end()) return fallback;
  return *it;
}

// A listed key the input lacks is left out rather than set to null, so "not sent" stays distinct
// from "sent as null".
Json only_keys(const Json& input, std::initializer_list<std::string_view> keys) {
  Json out = Json::object();
  for (auto it = input.begin(); it != input.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) != keys.end()) out[it.key()] = it.value();
  return out;
}

std::string required_id_arg(const Json& value, std::string_view what) {
  if (value.is_string()) return value.get<std::string>();
  // The integer 42 becomes "42"; 42.0 is a real and fails, as does true.
  if (value.is_number_integer()) return value.dump();
  fail("InvalidValue", std::string(what) + " must be an id text, not " + value.dump());
}

std::int64_t stored_whole_in(const Json& value, std::string_view what, std::int64_t low, std::int64_t high) {
  // The bounds are checked after the conversion: with 1 to 1440, 1440.9 becomes 1440 and passes,
  // while 0.5 becomes 0 and fails.
  const std::int64_t n = to_whole(value, what);
  if (n < low || n > high)
    fail("InvalidValue", std::string(what) + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
                             ", not " + std::to_string(n));
  return n;
}

const std::string& date_text(const Json& value, std::string_view what) {
  // The kind is tested first because get_ref throws the JSON library's own error for a value that
  // is no string.
  if (!value.is_string() || !parse_date(value.get_ref<const std::string&>()))
    fail("InvalidDate",
         std::string(what) + " must be a date (YYYY-MM-DD), not " + to_json_text(value, JsonForm::backup));
  return value.get_ref<const std::string&>();
}

const std::string& planned_date_text(const Json& value, std::string_view what, Date today) {
  const std::string& text = date_text(value, what);
  // parse_date can be dereferenced unchecked because date_text has just parsed the same text. Both
  // limits are inclusive: a day 36525 away passes, 36526 fails.
  const long long away = days_between(today, *parse_date(text));
  if (away > DATE_INPUT_REACH_DAYS || away < -DATE_INPUT_REACH_DAYS)
    fail("InvalidDate", std::string(what) + " lies more than a hundred years from today: " + text);
  return text;
}

Json optional_planned_date_arg(const Json& value, std::string_view what, Date today) {
  Json date = optional_date_arg(value, what);
  // Called only for its failure; null, which "" has become by now, has no distance to check.
  if (!date.is_null()) planned_date_text(date, what, today);
  return date;
}

std::int64_t whole_arg(const Json& value, std::string_view what) {
  // true and false must be stopped here, since to_whole would count them as 1 and 0. 3.0 passes
  // and 3.5 fails; a text is left for to_whole to judge.
  const bool numeric = value.is_number() || value.is_string();
  if (!numeric || (value.is_number_float() && std::trunc(value.get<double>()) != value.get<double>()))
    fail("InvalidValue", std::string(what) + " is not a whole number: " + value.dump());
  return to_whole(value, what);
}

std::int64_t whole_in(const Json& value, std::string_view what, std::int64_t low, std::int64_t high) {
  const std::int64_t n = whole_arg(value, what);
  // Both ends are allowed. The message shows the value as it was sent, so a text keeps its quotes.
  if (n < low || n > high)
    fail("InvalidValue", std::string(what) + " must be between " + std::to_string(low) + " and " +
                             std::to_string(high) + ": " + value.dump());
  return n;
}

int switch_arg(const Json& value, std::string_view what) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // 1.0 is refused, being a real, and so is the text "1".
  if (value.is_number_integer() && (value.get<std::int64_t>() == 0 || value.get<std::int64_t>() == 1))
    return static_cast<int>(value.get<std::int64_t>());
  fail("InvalidValue", std::string(what) + " must be true or false, not " + value.dump());
}

Json optional_date_arg(const Json& value, std::string_view what) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return nullptr;
  if (!value.is_string() || !parse_date(value.get_ref<const std::string&>()))
    fail("InvalidDate", std::string(what) + " must be a date (YYYY-MM-DD), not " + value.dump());
  return value;
}

// Unlike required_id_arg, a number is not turned into its digits: 42 gives nullopt, while "" comes
// back as an empty text.
std::optional<std::string> id_arg(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array() || value.is_object()) fail("InvalidValue", "an id must be a text: " + value.dump());
  return std::nullopt;
}

const std::string& text_arg(const Json& value, std::string_view what) {
  if (!value.is_string()) fail("InvalidValue", std::string(what) + " must be a text: " + value.dump());
  return value.get_ref<const std::string&>();
}

Json optional_text_arg(const Json& value, std::string_view what, bool empty_is_null) {
  if (value.is_null()) return nullptr;
  const std::string& text = text_arg(value, what);
  if (empty_is_null && text.empty()) return nullptr;
  return text;
}

}  // namespace quillet::api

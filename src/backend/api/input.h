#pragma once
// Reading the maps the pages send (internal to the API).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dates.h"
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

// --- values the planner does arithmetic on ---------------------------------------------
// A length of study in minutes (session durations, the daily goal): 1 to 1,440.
inline constexpr std::int64_t MIN_MINUTES = 1;
inline constexpr std::int64_t MAX_MINUTES = 1440;
// A number of sessions a day may hold: 0 to 1,000.
inline constexpr std::int64_t MAX_SESSIONS_CAP = 1000;

// A whole number (as to_whole reads it) within [low, high]; anything else is a failure
// ("InvalidValue") that names the value and the bounds.
std::int64_t bounded_whole(const Json& value, std::string_view what, std::int64_t low, std::int64_t high);

// --- dates the user enters --------------------------------------------------------------
// How far from today a date the user enters may lie, either way: beyond it no plan reaches.
inline constexpr long long DATE_INPUT_REACH_DAYS = 36525;  // a hundred years

// A date text that is a real YYYY-MM-DD calendar day; anything else is a failure
// ("InvalidDate"). For records whose history may lie far back (restored sessions).
const std::string& date_text(const Json& value, std::string_view what);
// Like date_text, and the day also lies within DATE_INPUT_REACH_DAYS of `today`.
const std::string& planned_date_text(const Json& value, std::string_view what, Date today);

}  // namespace quillet::api

namespace quillet::api {

// A whole number the page typed: an integer, a real without a fraction or a text that spells a
// whole number. A fraction, other text, true/false and null are failures ("InvalidValue").
std::int64_t whole_arg(const Json& value, std::string_view what);
// whole_arg held to [low, high].
std::int64_t whole_in(const Json& value, std::int64_t low, std::int64_t high, std::string_view what);
// A switch as stored: 1 for true, 0 for false (1 and 0 themselves are taken as they are).
int switch_arg(const Json& value, std::string_view what);
// A date string or nothing: null and "" answer null, a real calendar day answers its text,
// anything else is a failure.
Json optional_date_arg(const Json& value, std::string_view what);
// optional_date_arg, and a day also within DATE_INPUT_REACH_DAYS of `today`.
Json optional_planned_date_arg(const Json& value, std::string_view what, Date today);

}  // namespace quillet::api

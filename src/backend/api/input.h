#pragma once
// Reading the arguments and the maps the pages send (internal to the API). Every reader takes
// the value first and then `what`, the name a failure gives it, then any bounds; a value that
// does not fit is a failure ("InvalidValue" unless said otherwise) that names it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/dates.h"
#include "common/json.h"

namespace quillet::api {

// --- maps -------------------------------------------------------------------------------
// The argument as a map.
const Json& input_map(const Json& value, std::string_view what);
// A key the record cannot do without; absent is a failure ("MissingKey").
const Json& required(const Json& input, std::string_view key);
// The value of `key`, or `fallback` when the key is absent.
Json value_or(const Json& input, std::string_view key, Json fallback);
// Only the listed keys of `input`, in the input's order.
Json only_keys(const Json& input, std::initializer_list<std::string_view> keys);

// --- ids and texts ----------------------------------------------------------------------
// An id that must name something: a text, or a whole number taken as its digits.
std::string required_id_arg(const Json& value, std::string_view what);
// An id that may name nothing: its text, or nullopt for a value that cannot name a record (a
// number, null); a list or a map is a failure.
std::optional<std::string> id_arg(const Json& value);
// A text argument.
const std::string& text_arg(const Json& value, std::string_view what);
// A text argument or null; "" counts as null when `empty_is_null`.
Json optional_text_arg(const Json& value, std::string_view what, bool empty_is_null);

// --- whole numbers and switches ---------------------------------------------------------
// A length of study in minutes (session durations, the daily goal): 1 to 1,440.
inline constexpr std::int64_t MIN_MINUTES = 1;
inline constexpr std::int64_t MAX_MINUTES = 1440;
// A number of sessions a day may hold: 0 to 1,000.
inline constexpr std::int64_t MAX_SESSIONS_CAP = 1000;

// A whole number the page typed: an integer, a real without a fraction or a text that spells a
// whole number. A fraction, other text, true/false and null are failures.
std::int64_t whole_arg(const Json& value, std::string_view what);
// whole_arg held to [low, high].
std::int64_t whole_in(const Json& value, std::string_view what, std::int64_t low, std::int64_t high);
// A whole number as the planner reads a stored one (to_whole: true and false count as 1 and 0,
// a real loses its fraction), held to [low, high]: for values that are stored as given and read
// that way later (the planner's settings, a topic's session length), so that the check and the
// later reading agree. Its failure says "must be from LOW to HIGH, not N".
std::int64_t stored_whole_in(const Json& value, std::string_view what, std::int64_t low, std::int64_t high);
// A switch as stored: 1 for true, 0 for false (1 and 0 themselves are taken as they are).
int switch_arg(const Json& value, std::string_view what);

// --- dates ------------------------------------------------------------------------------
// How far from today a date the user enters may lie, either way: beyond it no plan reaches.
inline constexpr long long DATE_INPUT_REACH_DAYS = 36525;  // a hundred years

// A date text that is a real YYYY-MM-DD calendar day; anything else is a failure
// ("InvalidDate"). For records whose history may lie far back (restored sessions).
const std::string& date_text(const Json& value, std::string_view what);
// Like date_text, and the day also lies within DATE_INPUT_REACH_DAYS of `today`.
const std::string& planned_date_text(const Json& value, std::string_view what, Date today);
// A date string or nothing: null and "" answer null, a real calendar day answers its text,
// anything else is a failure.
Json optional_date_arg(const Json& value, std::string_view what);
// optional_date_arg, and a day also within DATE_INPUT_REACH_DAYS of `today`.
Json optional_planned_date_arg(const Json& value, std::string_view what, Date today);

}  // namespace quillet::api

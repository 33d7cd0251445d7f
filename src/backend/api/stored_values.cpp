/*
 * Decides whether a value may be stored in a given column of the user tables, and words the
 * refusal when it may not. Value::of reduces a JSON value to a small tagged form, ColumnCheck
 * finds the column's rule in RULES once, and its problem() tests the value with allowed() and
 * phrases a failure with describe(). An empty text from problem() means the value can be stored.
 * check_record runs this over a whole record and turns the first refusal into a thrown error,
 * after judging an exam's topic_ids and a sport's weekdays by their content, which a column rule
 * cannot see.
 */
#include "backend/api/stored_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "backend/api/fitness.h"
#include "backend/api/input.h"
#include "backend/api/session_timer.h"
#include "backend/database/user_tables.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::api::stored {
namespace {

// allowed() and describe() each switch over these, so a new rule needs a case in both: without
// one, allowed() falls through to its final false and refuses every value of the column.
enum class Rule : std::uint8_t {
  whole,             // a whole number
  whole_or_null,     //
  flag,              // 0 or 1
  rating,            // 0 to 10, or null
  minutes,           // MIN_MINUTES to MAX_MINUTES, or null (the column's default then applies)
  minutes_or_unset,  // as minutes, or 0, "" and null: the setting's length applies
  minutes_or_zero,   // 0 to MAX_MINUTES, or null
  real_or_null,      // a finite number
  date,              // a real calendar day
  date_or_blank,     // a real calendar day, "" or null
  timer_start,       // a study timer's start (timestamp with its UTC offset), or null
  timer_seconds,     // 0 to a study timer's most, or null
};

struct ColumnRule {
  std::string_view table;
  std::string_view column;
  Rule rule;
};

// A session's rating and a workout's difficulty.
constexpr std::int64_t MAX_RATING = 10;

// The columns where a list or a map would be stored as JSON text: every column of the table but
// those of a series and of a busy calendar, which take any value from an import as they always
// have (a list or a map is stored as its JSON text).
bool is_column(std::string_view table, std::string_view column) {
  // A table or column the schema lookup does not know gives false, and problem() then raises no
  // objection to a list or a map there.
  const database::UserTable* t = database::user_table(table);
  if (!t || !t->has_column(column)) return false;
  return column != "series_id" && column != "series_rule" && column != "busy_calendar_id";
}

// Looked up by table and column together, so the order of the rows carries no meaning. A column
// without a row takes any plain value. ColumnCheck keeps the position of a row, not a copy of it.
constexpr ColumnRule RULES[] = {
    {"topics", "priority", Rule::whole},
    {"topics", "ease_factor", Rule::real_or_null},
    {"topics", "interval", Rule::whole_or_null},
    {"topics", "repetitions", Rule::whole_or_null},
    {"topics", "next_review_date", Rule::date_or_blank},
    {"topics", "last_review_date", Rule::date_or_blank},
    {"topics", "last_rating", Rule::rating},
    {"topics", "session_duration", Rule::minutes_or_unset},
    {"topics", "stability", Rule::real_or_null},
    {"topics", "difficulty", Rule::real_or_null},
    {"sessions", "scheduled_date", Rule::date},
    {"sessions", "scheduled_duration", Rule::minutes},
    {"sessions", "actual_duration", Rule::minutes_or_zero},
    {"sessions", "rating", Rule::rating},
    {"sessions", "is_rescheduled", Rule::flag},
    {"sessions", "original_date", Rule::date_or_blank},
    {"sessions", "timer_started_at", Rule::timer_start},
    {"sessions", "timer_seconds", Rule::timer_seconds},
    {"exams", "exam_date", Rule::date},
    {"exams", "importance", Rule::whole},
    {"flashcards", "ease_factor", Rule::real_or_null},
    {"flashcards", "interval", Rule::whole_or_null},
    {"flashcards", "repetitions", Rule::whole_or_null},
    {"flashcards", "next_review_date", Rule::date_or_blank},
    {"flashcards", "last_review_date", Rule::date_or_blank},
    {"flashcards", "last_correct", Rule::flag},
    {"flashcards", "times_correct", Rule::whole},
    {"flashcards", "times_shown", Rule::whole},
    {"flashcards", "first_review_date", Rule::date_or_blank},
    {"special_dates", "start_date", Rule::date},
    {"special_dates", "end_date", Rule::date_or_blank},
    {"special_dates", "max_priority", Rule::whole},
    {"study_restrictions", "start_date", Rule::date},
    {"study_restrictions", "end_date", Rule::date},
    {"fitness_sports", "show_in_calendar", Rule::flag},
    {"fitness_sports", "use_scheduling", Rule::flag},
    {"fitness_sports", "ease_factor", Rule::real_or_null},
    {"fitness_sports", "interval", Rule::whole_or_null},
    {"fitness_sports", "repetitions", Rule::whole_or_null},
    {"fitness_workouts", "scheduled_date", Rule::date_or_blank},
    {"fitness_workouts", "duration", Rule::whole},
    {"fitness_workouts", "difficulty", Rule::rating},
    {"fitness_exercises", "sets", Rule::whole_or_null},
    {"fitness_exercises", "duration_min", Rule::whole_or_null},
    {"fitness_exercises", "order_index", Rule::whole},
};

// Gives the position in RULES, or -1 when the column has no rule; problem() tests for the negative
// value before it indexes.
int rule_of(std::string_view table, std::string_view column) {
  for (std::size_t i = 0; i < std::size(RULES); ++i)
    if (RULES[i].column == column && RULES[i].table == table) return static_cast<int>(i);
  return -1;
}

// The whole number a value spells as the add operations read it (whole_arg): an integer, a real
// without a fraction, or a text that spells one.
std::optional<std::int64_t> whole_of(const Value& v) {
  switch (v.kind) {
    case Value::Kind::integer:
      return v.integer;
    case Value::Kind::real:
      // 3.0 passes and 3.5 does not. NaN is refused here too, since it never equals itself, while
      // an infinity equals its own truncation and is left to whole_of_real.
      if (std::trunc(v.real) != v.real) return std::nullopt;
      return whole_of_real(v.real);
    case Value::Kind::text:
      return whole_of_text(v.text);
    default:
      return std::nullopt;
  }
}

// Only a text can be a date; a number such as 20240131 is refused whatever its digits.
bool is_date(const Value& v) { return v.kind == Value::Kind::text && parse_date(v.text).has_value(); }

// Both bounds are inclusive. A value that is no whole number, null among them, counts as outside,
// so the rules that admit null have to test for it before calling this.
bool within(const Value& v, std::int64_t low, std::int64_t high) {
  auto n = whole_of(v);
  return n && *n >= low && *n <= high;
}

bool allowed(Rule rule, const Value& v) {
  const bool null = v.kind == Value::Kind::null;
  switch (rule) {
    case Rule::whole:
      return whole_of(v).has_value();
    case Rule::whole_or_null:
      return null || whole_of(v).has_value();
    case Rule::flag:
      // Booleans pass because Value::of has already made them 1 or 0. Null is refused, unlike
      // under most of the ranged rules below.
      return within(v, 0, 1);
    case Rule::rating:
      return null || within(v, 0, MAX_RATING);
    case Rule::minutes:
      return null || within(v, MIN_MINUTES, MAX_MINUTES);
    case Rule::minutes_or_unset:
      // The range starts at 0 instead of MIN_MINUTES because 0 is one of the ways to say "unset",
      // next to null and the empty text.
      return null || (v.kind == Value::Kind::text && v.text.empty()) || within(v, 0, MAX_MINUTES);
    case Rule::minutes_or_zero:
      return null || within(v, 0, MAX_MINUTES);
    case Rule::real_or_null:
      // An integer is finite by nature, so only reals and texts need the finiteness test below.
      if (v.kind == Value::Kind::integer || null) return true;
      if (v.kind == Value::Kind::real) return std::isfinite(v.real);
      if (v.kind == Value::Kind::text) {
        // try_real reads JSON, so the text is copied into a JSON string first. The result is
        // tested again because a conversion that succeeds does not by itself prove the number
        // finite.
        auto r = try_real(Json(std::string(v.text)));
        return r && std::isfinite(*r);
      }
      return false;
    case Rule::date:
      return is_date(v);
    case Rule::date_or_blank:
      return null || (v.kind == Value::Kind::text && v.text.empty()) || is_date(v);
    case Rule::timer_start:
      return null || (v.kind == Value::Kind::text && parse_zoned_timestamp(v.text).has_value());
    case Rule::timer_seconds:
      return null || within(v, 0, timer::MAX_SECONDS);
  }
  // Reached only by a rule without a case above; refusing is the answer that keeps an unchecked
  // value out of storage.
  return false;
}

// The bounds are written out in the texts, not taken from MAX_RATING, MIN_MINUTES, MAX_MINUTES or
// timer::MAX_SECONDS, so a change to one of those constants needs the matching text changed as
// well. The wording leaves out null, blank and "unset" even where the rule accepts them.
std::string describe(Rule rule) {
  switch (rule) {
    case Rule::whole:
    case Rule::whole_or_null:
      return "a whole number";
    case Rule::flag:
      return "0 or 1";
    case Rule::rating:
      return "a whole number from 0 to 10";
    case Rule::minutes:
    case Rule::minutes_or_unset:
      return "a whole number of minutes from 1 to 1440";
    case Rule::minutes_or_zero:
      return "a whole number of minutes from 0 to 1440";
    case Rule::real_or_null:
      return "a number";
    case Rule::date:
    case Rule::date_or_blank:
      return "a date (YYYY-MM-DD)";
    case Rule::timer_start:
      return "a time with its offset from UTC (YYYY-MM-DDTHH:MM:SS+HH:MM)";
    case Rule::timer_seconds:
      return "a whole number of seconds from 0 to 86400";
  }
  return "a value";
}

// An exam's topic_ids: a flat list of id texts, or the JSON text of one; null or "" for none.
bool flat_id_list(const Json& list) {
  if (!list.is_array()) return false;
  // An empty list passes, as the loop finds nothing to object to; a number or an inner list among
  // the ids fails the whole list.
  for (const Json& id : list)
    if (!id.is_string()) return false;
  return true;
}

// A sport's weekdays as stored: null, "" or the text of a week weekdays_value accepts.
bool week_allowed(const Json& value) {
  if (value.is_null() || value == "") return true;
  if (!value.is_string()) return false;
  auto decoded = try_parse_json(value.get_ref<const std::string&>());
  // Text that does not parse, or parses to something other than a list, is refused before
  // weekdays_value sees it.
  if (!decoded || !decoded->is_array()) return false;
  // weekdays_value reports a bad week by throwing. Its exception becomes a plain false here, so
  // that check_record can fail with its own message.
  try {
    weekdays_value(*decoded);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool topic_ids_allowed(const Json& value) {
  if (value.is_null() || flat_id_list(value)) return true;
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) return true;
  // Only one level of text is decoded: the text ["a","b"] passes, while a text that decodes to
  // another text is refused even if that one spells a list.
  auto decoded = try_parse_json(text);
  return decoded && flat_id_list(*decoded);
}

// Recurses into lists and the values of maps, and counts the deepest branch: [1, {"a": [2]}] gives
// 3, and an empty list or map gives 1.
std::size_t nesting_of(const Json& value) {
  if (!value.is_array() && !value.is_object()) return 0;
  std::size_t deepest = 0;
  for (const Json& item : value) deepest = std::max(deepest, nesting_of(item));
  return deepest + 1;
}

Value Value::of(const Json& value) {
  Value v;
  switch (value.type()) {
    case Json::value_t::null:
      break;
    case Json::value_t::boolean:
      v.kind = Kind::integer;
      v.integer = value.get<bool>() ? 1 : 0;
      break;
    case Json::value_t::number_integer:
      v.kind = Kind::integer;
      v.integer = value.get<std::int64_t>();
      break;
    case Json::value_t::number_unsigned:
      // A direct cast of a number above INT64_MAX could turn negative and slip under an upper
      // bound. As a real it keeps its size, so 9223372036854775808 becomes about 9.22e18.
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        v.kind = Kind::real;
        v.real = static_cast<double>(value.get<std::uint64_t>());
      } else {
        v.kind = Kind::integer;
        v.integer = static_cast<std::int64_t>(value.get<std::uint64_t>());
      }
      break;
    case Json::value_t::number_float:
      v.kind = Kind::real;
      v.real = value.get<double>();
      break;
    case Json::value_t::string:
      v.kind = Kind::text;
      // Taken by reference because get<std::string>() would return a temporary and leave the view
      // dangling.
      v.text = value.get_ref<const std::string&>();
      break;
    default:
      v.kind = Kind::nested;
  }
  return v;
}

// The names are copied into strings, so a ColumnCheck may outlive the views it was built from.
// Both look-ups happen here, which leaves problem() no search to do for each value.
ColumnCheck::ColumnCheck(std::string_view table, std::string_view column)
    : table_(table),
      column_(column),
      rule_(rule_of(table, column)),
      plain_only_(is_column(table, column)),
      is_id_(column == "id") {}

std::string ColumnCheck::where() const { return table_ + "." + column_; }

std::string ColumnCheck::problem(const Value& value) const {
  // A list or a map is settled here either way, so the id test and the rules below only ever meet
  // plain values.
  if (value.kind == Value::Kind::nested)
    return plain_only_ ? where() + " must be a plain value, not a list or a map" : std::string();
  // An id is a text; a whole number is stored as its text, and anything else would be too.
  if (is_id_ && value.kind != Value::Kind::text && value.kind != Value::Kind::integer &&
      value.kind != Value::Kind::null)
    return where() + " must be an id text";
  // No rule means any plain value will do; the test also guards the index into RULES on the next
  // line.
  if (rule_ < 0) return {};
  const Rule rule = RULES[static_cast<std::size_t>(rule_)].rule;
  if (allowed(rule, value)) return {};
  return where() + " must be " + describe(rule);
}

// Repeats the look-ups on each call; to check many values of one column, keep a ColumnCheck
// instead.
std::string problem(std::string_view table, std::string_view column, const Value& value) {
  return ColumnCheck(table, column).problem(value);
}

// Stops at the first bad value. For example, {"rating": 11} for sessions fails with
// "sessions.rating must be a whole number from 0 to 10".
void check_record(std::string_view table, const Json& record) {
  if (!record.is_object()) fail("InvalidValue", "a record of " + std::string(table) + " must be a map");
  for (auto it = record.begin(); it != record.end(); ++it) {
    // This has to come before Value::of, which would mark a legitimate list of ids as nested and
    // have it refused; the continue keeps the field away from the general check.
    if (table == "exams" && it.key() == "topic_ids") {
      if (!topic_ids_allowed(it.value())) fail("InvalidValue", "an exam's topic_ids must be a flat list of ids");
      continue;
    }
    // A week that passes still goes on to the general check below, where weekdays has no rule of
    // its own.
    if (table == "fitness_sports" && it.key() == "weekdays" && !week_allowed(it.value()))
      fail("InvalidValue", "a sport's weekdays must be the JSON text of a list of distinct days from 0 to 6");
    if (std::string why = problem(table, it.key(), Value::of(it.value())); !why.empty()) fail("InvalidValue", why);
  }
}

}  // namespace quillet::api::stored

#pragma once
// What each column of the user tables may hold (internal to the API module).
//
// The paths that store whole records as they are given (import, restore_topic, restore_session,
// undo_completion) hold every value to the rules the add and update operations apply to the
// same column: whole numbers where the planner counts, minutes it can add up, real calendar
// days where it reads dates, plain values where a list or a map would be stored as JSON text.
// So every stored value is one that the reads and every rebuild can use.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"

namespace quillet::api::stored {

// One value as the checks see it. Booleans count as 1 and 0, as storage binds them; a whole
// number beyond the 64-bit range counts as the real it is near.
struct Value {
  enum class Kind : std::uint8_t { null, integer, real, text, nested };
  Kind kind = Kind::null;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string_view text;

  static Value of(const Json& value);  // `value` must outlive the view of its text
};

// Why `value` cannot be stored in `column` of `table`, or the empty text when it can. A column
// the rules do not name takes any plain value; no column takes a list or a map, except an
// exam's topic_ids (checked by check_record, which sees the list).
std::string problem(std::string_view table, std::string_view column, const Value& value);

// problem() for one column, its rules found once, for checking many values of it.
class ColumnCheck {
 public:
  ColumnCheck(std::string_view table, std::string_view column);
  std::string problem(const Value& value) const;  // as problem(table, column, value)

 private:
  std::string where() const;

  std::string table_;
  std::string column_;
  int rule_ = -1;            // its entry in the table of rules, if any
  bool plain_only_ = false;  // a list or a map would be stored as JSON text
  bool is_id_ = false;
};

// An exam's topic_ids as they may be stored: a flat list of id texts, or the JSON text of one;
// null or "" for none.
bool topic_ids_allowed(const Json& value);

// How deep a settings value may nest: the backup file adds two levels (the document and its
// settings map), and what it holds must read back.
inline constexpr std::size_t MAX_SETTING_NESTING = 254;
// The levels of lists and maps in `value`: 0 for a plain value, 1 for a list of plain values.
std::size_t nesting_of(const Json& value);

// Fails ("InvalidValue") naming the first value of `record` that `table` cannot store. A
// record that is no map fails too.
void check_record(std::string_view table, const Json& record);

}  // namespace quillet::api::stored

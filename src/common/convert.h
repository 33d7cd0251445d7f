#pragma once
// Reading stored and incoming JSON values as numbers and truth values.
//
// Whole numbers: a real is cut toward zero, true/false count 1/0, a text must spell a whole
// number (surrounding blanks allowed). Anything else is a failure of kind "InvalidValue".
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/dates.h"
#include "common/json.h"

namespace quillet {

std::int64_t to_whole(const Json& value, std::string_view what = "value");
// The two readings to_whole makes of a real (cut toward zero) and of a text; nullopt where it fails.
std::optional<std::int64_t> whole_of_real(double value);
std::optional<std::int64_t> whole_of_text(std::string_view text);

// a + b, held at the limits of the type instead of wrapping: sums of stored minutes stay
// ordered the way the true sums are, whatever an old file holds.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
// The value when present and not null, else the fallback; otherwise as to_whole.
std::int64_t whole_or(const Json& value, std::int64_t fallback, std::string_view what = "value");

// Stored cells as the reads take them: read as to_whole and to_real read them, except that a
// value an older file holds in a form the program cannot use counts as absent, so that one bad
// cell never makes a whole read fail.
std::int64_t stored_whole(const Json& value, std::int64_t fallback);
double stored_real(const Json& value, double fallback);  // a finite number, else the fallback
std::optional<Date> stored_date(const Json& value);      // a real calendar day, else nullopt

// A real from a number, true/false or numeric text; nullopt when it is none of these or not finite-readable.
std::optional<double> try_real(const Json& value);
double to_real(const Json& value, std::string_view what = "value");

// false, null, 0, 0.0, "", [] and {} are false; everything else is true.
bool truthy(const Json& value);

// The member `key` of an object, or null when absent (never inserts).
const Json& field(const Json& object, std::string_view key);
// The text of a member, or `fallback` when it is absent or null.
std::string text_or(const Json& object, std::string_view key, std::string_view fallback = "");
bool has_text(const Json& object, std::string_view key);  // present, a string, not empty

// Whether the text holds a control character: below U+0020 (NUL included) or DEL.
bool has_control_character(std::string_view text);
// The text without its control characters below U+0020 (NUL included) and DEL; tab, line feed
// and carriage return stay when `keep_line_breaks`.
std::string without_control_characters(std::string_view text, bool keep_line_breaks);

}  // namespace quillet

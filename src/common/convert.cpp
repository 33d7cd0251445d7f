/*
 * Turns JSON values into whole numbers, reals, dates, truth values and text. The readers come in
 * two kinds: to_whole and to_real fail on a value they cannot use, while the stored_ readers
 * answer a fallback or nullopt instead. Both kinds share the same parsers (whole_of_real,
 * whole_of_text, try_real), so a change to one of those moves both. Members of objects are reached
 * through field, which text_or and has_text build on.
 */
#include "common/convert.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/errors.h"

namespace quillet {
namespace {

// Narrows the view without copying, so the result is valid only as long as the caller's text.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Being noreturn, it lets the branches of to_whole end here without a return value of their own.
[[noreturn]] void not_whole(const Json& value, std::string_view what) {
  fail("InvalidValue", std::string(what) + " is not a whole number: " + value.dump());
}

}  // namespace

std::optional<std::int64_t> whole_of_real(double d) {
  // Casting a double outside the range of int64 is undefined, and so is casting NaN or an
  // infinity. The bound lies a little below 2^63 (about 9.223e18), so 9.21e18 is refused too.
  if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(d));
}

std::optional<std::int64_t> whole_of_text(std::string_view text) {
  std::string_view s = trim(text);
  // from_chars takes a leading minus but no plus, so "+5" must lose its sign first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t out = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  // The parse must use up the whole text: "12x" stops at the x and "3.5" at the point, and both
  // give nullopt, though the JSON number 3.5 reads as 3. A number too large for int64 comes back
  // as an error in res.ec.
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return out;
}

std::int64_t to_whole(const Json& value, std::string_view what) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      // Above the largest whole number storage holds, a value would come back as another one.
      const std::uint64_t u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) not_whole(value, what);
      return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: {
      auto n = whole_of_real(value.get<double>());
      if (!n) not_whole(value, what);
      return *n;
    }
    case Json::value_t::string: {
      auto n = whole_of_text(value.get_ref<const std::string&>());
      if (!n) not_whole(value, what);
      return *n;
    }
    // Null ends here as well as arrays and objects; callers that accept null go through whole_or.
    default:
      not_whole(value, what);
  }
}

std::int64_t whole_or(const Json& value, std::int64_t fallback, std::string_view what) {
  if (value.is_null()) return fallback;
  return to_whole(value, what);
}

// Keeps the same cases as to_whole, with the fallback in place of each failure: with fallback 0,
// the text "7" gives 7, while "abc", null and 1e19 give 0.
std::int64_t stored_whole(const Json& value, std::int64_t fallback) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return fallback;
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return whole_of_real(value.get<double>()).value_or(fallback);
    case Json::value_t::string:
      return whole_of_text(value.get_ref<const std::string&>()).value_or(fallback);
    default:
      return fallback;
  }
}

double stored_real(const Json& value, double fallback) {
  // True and false count as absent here, although try_real reads them as 1 and 0.
  if (value.is_null() || value.is_boolean()) return fallback;
  auto r = try_real(value);
  // strtod accepts "inf" and "nan" as numbers, so a stored text can parse and still not be finite.
  return r && std::isfinite(*r) ? *r : fallback;
}

std::optional<Date> stored_date(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parse_date(value.get_ref<const std::string&>());
}

std::optional<double> try_real(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case Json::value_t::number_integer:
      return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string: {
      // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
      std::string s(trim(value.get_ref<const std::string&>()));
      if (s.empty()) return std::nullopt;
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // Text left over after the number refuses the whole value: "1.5kg" gives nullopt, not 1.5.
      if (end != s.c_str() + s.size()) return std::nullopt;
      return d;
    }
    default:
      return std::nullopt;
  }
}

double to_real(const Json& value, std::string_view what) {
  auto r = try_real(value);
  if (!r) fail("InvalidValue", std::string(what) + " is not a number: " + value.dump());
  return *r;
}

bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    // Only emptiness counts for a text, so "0" and "false" are true.
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return true;
  }
}

const Json& field(const Json& object, std::string_view key) {
  // Shared by all calls, so that the returned reference stays valid when nothing is found. A
  // reference to a found member lives only as long as the object passed in.
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// A member that is not a string comes back as its JSON text, so 5 gives "5". An empty string is
// kept and does not turn into the fallback.
std::string text_or(const Json& object, std::string_view key, std::string_view fallback) {
  const Json& v = field(object, key);
  if (v.is_null()) return std::string(fallback);
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

bool has_control_character(std::string_view text) {
  // Where char is signed, the bytes of a UTF-8 character above ASCII are negative; without the
  // cast they would count as below 0x20.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

std::string without_control_characters(std::string_view text, bool keep_line_breaks) {
  const auto dropped = [keep_line_breaks](char c) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) return false;  // no control character
    return !(keep_line_breaks && (c == '\t' || c == '\n' || c == '\r'));
  };
  // Most texts hold none: they are copied whole.
  std::size_t first = 0;
  while (first < text.size() && !dropped(text[first])) ++first;
  std::string out(text.substr(0, first));
  // Goes on from the first dropped character, so nothing before it is tested twice.
  for (std::size_t i = first; i < text.size(); ++i)
    if (!dropped(text[i])) out += text[i];
  return out;
}

// Stricter than text_or: a number has no text here, even though text_or would spell it out.
bool has_text(const Json& object, std::string_view key) {
  const Json& v = field(object, key);
  return v.is_string() && !v.get_ref<const std::string&>().empty();
}

}  // namespace quillet

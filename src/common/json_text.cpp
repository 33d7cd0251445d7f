/*
 * Turns JSON values into text and JSON text into values. Writing starts in to_json_text or
 * append_json_text, and both hand one growing string to append_value, which calls itself for each
 * nested item, sends texts and keys through append_escaped and reals through format_real. Reading
 * starts in parse_json_text, which sizes a budget from the text, lets the library's SAX parser
 * feed a BoundedBuilder, and turns the builder's flags into a value or a reason. No state is kept
 * between calls.
 */
#include "common/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/json_builder.h"
#include "common/utf8.h"

namespace quillet {
namespace {

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
}

// True when none of the 8 bytes at `p` is a control character, '"', '\\' or outside ASCII:
// the usual word-at-a-time tests (a byte below n, a byte equal to c), exact for "any byte".
bool plain_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;
  // Subtracting 0x20 sets the top bit of a byte below it: 0x1f becomes 0xff. `& ~w` drops bytes
  // whose top bit was already set. A borrow can wrongly flag a higher byte, but only when a lower
  // byte was truly below 0x20, so the answer for the whole word still holds.
  const std::uint64_t below_space = (w - ONES * 0x20) & ~w;
  // XOR makes a matching byte zero, and the next line finds zero bytes by the same borrow trick
  // with 1 in place of 0x20.
  const std::uint64_t q = w ^ (ONES * '"'), b = w ^ (ONES * '\\');
  const std::uint64_t quote = (q - ONES) & ~q, backslash = (b - ONES) & ~b;
  return ((below_space | quote | backslash | w) & HIGH) == 0;
}

// Bytes that need no escape are copied in runs, not one by one: most text is plain.
void append_escaped(std::string& out, std::string_view s, JsonForm form) {
  out.push_back('"');
  std::size_t i = 0;
  std::size_t run = 0;  // the first byte not yet written
  // Reads `run` and `i` by reference, so it must run before `i` moves past the byte being
  // replaced.
  auto flush = [&] { out.append(s.data() + run, i - run); };
  while (i < s.size()) {
    while (i + 8 <= s.size() && plain_word(s.data() + i)) i += 8;
    // The word loop can end exactly at the end of the text, where s[i] must not be read.
    if (i >= s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\') {
        ++i;
        continue;
      }
      flush();
      append_escape(out, c);
      run = ++i;
      continue;
    }
    // One well-formed UTF-8 sequence; anything else is written as U+FFFD, one for each longest
    // start of a sequence, so the text always reads back as JSON.
    const utf8::Sequence seq = utf8::decode(s, i);
    const bool ok = seq.ok;
    const std::uint32_t cp = seq.code_point;
    const std::size_t len = seq.length;
    if (form == JsonForm::backup && ok) {  // written as itself, part of the run
      i += len;
      continue;
    }
    flush();
    if (form == JsonForm::backup) {
      // Only malformed bytes get here in the backup form; these three bytes are U+FFFD in UTF-8.
      out += "\xEF\xBF\xBD";
    } else {
      char buf[16];
      if (cp >= 0x10000) {
        std::uint32_t v = cp - 0x10000;
        std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
      }
      out += buf;
    }
    i += len;
    run = i;
  }
  flush();
  out.push_back('"');
}

// An indent of 0 still breaks lines; only nullopt keeps everything on one line.
void append_newline(std::string& out, std::optional<int> indent, int level) {
  if (!indent) return;
  out.push_back('\n');
  out.append(static_cast<std::size_t>(*indent) * static_cast<std::size_t>(level), ' ');
}

void append_value(std::string& out, const Json& v, JsonForm form, std::optional<int> indent, int level) {
  // With an indent a line break follows the comma, so a space there would trail at the line's end.
  const char* item_sep = indent ? "," : ", ";
  switch (v.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      // Kept apart from the signed case so that values above the int64 maximum keep their digits.
      out += std::to_string(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      out += format_real(v.get<double>());
      break;
    case Json::value_t::string:
      append_escaped(out, v.get_ref<const std::string&>(), form);
      break;
    case Json::value_t::array: {
      // Stays "[]" even with an indent, instead of brackets on two lines.
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += item_sep;
        first = false;
        append_newline(out, indent, level + 1);
        append_value(out, item, form, indent, level + 1);
      }
      append_newline(out, indent, level);
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += item_sep;
        first = false;
        append_newline(out, indent, level + 1);
        append_escaped(out, it.key(), form);
        out += ": ";
        append_value(out, it.value(), form, indent, level + 1);
      }
      append_newline(out, indent, level);
      out.push_back('}');
      break;
    }
    // Neither kind has a form in JSON text, so null stands in and the output still parses.
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "null";
      break;
  }
}

}  // namespace

std::string format_real(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  std::string_view s(sci, static_cast<std::size_t>(res.ptr - sci));
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  auto e_pos = s.find('e');
  std::string mantissa(s.substr(0, e_pos));
  // stoi accepts the sign that to_chars always writes, so "+03" gives 3.
  int exponent = std::stoi(std::string(s.substr(e_pos + 1)));
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  std::string out = negative ? "-" : "";
  // The bounds decide the layout: 0.0001 stays positional and 0.00001 becomes 1e-05; 1e15 is
  // written out in full and 1e16 becomes 1e+16.
  if (exponent >= -4 && exponent < 16) {
    // Positional notation.
    int point = exponent + 1;  // digits before the decimal point
    // 0.00123 has digits 123 and exponent -3, so point is -2 and two zeros go before the digits.
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= static_cast<int>(digits.size())) {
      // 1500 has digits 15 and point 4, so two zeros are added; the ".0" makes it read back as a
      // real, not an integer.
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out.push_back('.');
      out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  char exp[16];
  // Pads the exponent to at least two digits: 1.5e-07, but 1e+300.
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  out += exp;
  return out;
}

void append_json_string(std::string& out, std::string_view text, JsonForm form) { append_escaped(out, text, form); }

std::string to_json_text(const Json& value, JsonForm form, std::optional<int> indent) {
  std::string out;
  append_value(out, value, form, indent, 0);
  return out;
}

void append_json_text(std::string& out, const Json& value, JsonForm form) {
  append_value(out, value, form, std::nullopt, 0);
}

// A 1 MiB text gets the 16 MiB floor, a 4 MiB text 24 MiB.
std::size_t json_value_budget(std::size_t text_size) {
  return std::max(JSON_VALUE_FLOOR, JSON_VALUE_BYTES_PER_BYTE * text_size);
}

JsonParse parse_json_text(std::string_view text) {
  JsonParse out;
  Json value;
  // The builder writes into `value` by reference, so `value` is moved out only once parsing has
  // ended. After a failure the partly built value is dropped and out.value stays empty.
  BoundedBuilder builder(value, json_value_budget(text.size()));
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                  /*strict=*/true);
  if (ok && !builder.failed()) {
    out.value = std::move(value);
    return out;
  }
  out.too_deep = builder.too_deep();
  out.too_large = builder.too_large();
  // A limit stops the parse by a false return from the builder, not by a parse error, so the
  // builder has no message and one is made here.
  if (out.too_deep)
    out.error = "the JSON text nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
  else if (out.too_large)
    out.error = "the JSON text holds more values than its size allows";
  else
    out.error = builder.error();
  // Ensures that a result without a value carries a reason.
  if (out.error.empty()) out.error = "not valid JSON";
  return out;
}

std::optional<Json> try_parse_json(std::string_view text) { return std::move(parse_json_text(text).value); }

}  // namespace quillet

#pragma once
// The two JSON text forms the program writes.
//
//   settings form: ", " and ": " separators, every character outside ASCII as a lower-case
//                  \u escape (surrogate pairs beyond U+FFFF), reals in shortest round-trip form
//                  keeping ".0" for whole values and exponents as 1e-05 / 1e+16.
//   backup form:   the same, but UTF-8 written as itself; only '"', '\' and control
//                  characters are escaped.
//
// Both may be pretty-printed with an indent (each nesting level on its own lines).
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace quillet {

enum class JsonForm { settings, backup };

std::string to_json_text(const Json& value, JsonForm form = JsonForm::settings,
                         std::optional<int> indent = std::nullopt);

// Appends what to_json_text(value, form) writes.
void append_json_text(std::string& out, const Json& value, JsonForm form);
// Appends `text` as a JSON string of `form`, quotes included (what to_json_text writes for it).
void append_json_string(std::string& out, std::string_view text, JsonForm form);

// The shortest text that reads back as the same double, in the layout described above.
std::string format_real(double x);

// How deep lists and maps may nest in JSON text the program reads. Deeper text is refused while
// it is parsed, before any value is built or copied: every walk over a value is recursive.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// How much memory the values read from a JSON text may take: JSON_VALUE_BYTES_PER_BYTE for
// each byte of the text, and never less than JSON_VALUE_FLOOR. Records (maps of texts and
// numbers, as an export holds) take between 3 and 4.5 bytes per byte of their text; a text of
// many tiny values (`[1,1,1,...]`, `[{},{},...]`) would take 16 to 30 and is refused instead, so
// that reading a request never costs more than a few times its size.
inline constexpr std::size_t JSON_VALUE_BYTES_PER_BYTE = 6;
inline constexpr std::size_t JSON_VALUE_FLOOR = std::size_t{16} << 20;
std::size_t json_value_budget(std::size_t text_size);

// A parse: the value, or why there is none.
struct JsonParse {
  std::optional<Json> value;
  bool too_deep = false;   // the text nests deeper than MAX_JSON_DEPTH
  bool too_large = false;  // its values would take more than json_value_budget of its size
  std::string error;       // the parser's message when there is no value
};
JsonParse parse_json_text(std::string_view text);
// Parses JSON text; nullopt when it is not valid JSON, nests deeper than MAX_JSON_DEPTH or holds
// more values than json_value_budget allows.
std::optional<Json> try_parse_json(std::string_view text);

}  // namespace quillet

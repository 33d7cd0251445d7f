#pragma once
// The texts of a notification: any value as text, its markup escaping, and cuts that never
// split an escaped character.
#include <cstddef>
#include <string>

#include "common/json.h"

namespace quillet {

inline constexpr std::size_t NOTIFY_TITLE_LIMIT = 120;
inline constexpr std::size_t NOTIFY_MESSAGE_LIMIT = 240;

// A text as itself; any other value in its JSON form (a number as its decimal text). Control
// characters other than tab and line breaks are left out.
std::string as_text(const Json& value);
// "&" -> "&amp;", then "<", ">", the double quotation mark and the apostrophe.
std::string escape_markup(const std::string& text);
// At most `limit` characters (code points) of an escaped text; an entity that would cross the
// limit is left out whole.
std::string cut_escaped(const std::string& escaped, std::size_t limit);

}  // namespace quillet

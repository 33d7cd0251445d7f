#pragma once
// Text compared as the pages compare it: lowered and trimmed as JavaScript's
// String.prototype.toLowerCase and trim do, so that a search the backend answers matches what
// the same search matched in the page.
#include <string>
#include <string_view>

namespace quillet::text {

// `text` lowered by Unicode's full lower-case mapping without a locale, the final-sigma rule
// included (Σ at the end of a word becomes ς): what toLowerCase answers. Bytes that are not
// well-formed UTF-8 are kept as they are.
std::string to_lower(std::string_view text);
// The same, written into `out` (cleared first): for callers that lower many texts in a row.
void to_lower(std::string_view text, std::string& out);

// `text` without the white space trim takes off its ends (spaces, tabs, line ends, no-break
// spaces, U+FEFF and the other space separators).
std::string_view trim(std::string_view text);

// Whether `needle` (already lowered) occurs in `text` once lowered: the page's
// `norm(text).includes(query)`.
bool lowered_contains(std::string_view text, std::string_view needle);

}  // namespace quillet::text

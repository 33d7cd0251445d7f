#include "common/text_fold.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/utf8.h"

namespace quillet::text {
namespace {

struct LowerPair {
  std::uint32_t from;
  std::uint32_t to;
};
struct CodeRange {
  std::uint32_t low;
  std::uint32_t high;
};

#include "common/lower_case_table.inc"

constexpr std::uint32_t CAPITAL_SIGMA = 0x3A3;
constexpr std::uint32_t SMALL_SIGMA = 0x3C3;
constexpr std::uint32_t FINAL_SIGMA = 0x3C2;
constexpr std::uint32_t CAPITAL_I_WITH_DOT = 0x130;
constexpr std::uint32_t COMBINING_DOT_ABOVE = 0x307;

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], std::uint32_t cp) {
  const CodeRange* it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                         [](std::uint32_t c, const CodeRange& r) { return c < r.low; });
  return it != std::begin(ranges) && cp <= (it - 1)->high;
}

std::uint32_t lower_of(std::uint32_t cp) {
  const LowerPair* it = std::lower_bound(std::begin(LOWER_PAIRS), std::end(LOWER_PAIRS), cp,
                                         [](const LowerPair& p, std::uint32_t c) { return p.from < c; });
  return it != std::end(LOWER_PAIRS) && it->from == cp ? it->to : cp;
}

// One character of the text: its code point (none for bytes that are not well-formed) and bytes.
struct Unit {
  std::uint32_t cp;
  bool ok;
  std::size_t at;
  std::size_t length;
};

// Whether a cased character comes before (step -1) or after (step +1) unit i, case-ignorable
// ones skipped; a character that is both counts as case-ignorable, as the engines count it.
bool cased_beside(const std::vector<Unit>& units, std::size_t i, int step) {
  for (std::size_t j = i; step < 0 ? j > 0 : j + 1 < units.size();) {
    j = step < 0 ? j - 1 : j + 1;
    const Unit& u = units[j];
    if (!u.ok) return false;
    if (in_ranges(CASE_IGNORABLE, u.cp)) continue;
    return in_ranges(CASED, u.cp);
  }
  return false;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_js_space(std::uint32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

void to_lower(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  if (is_ascii(text)) {
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    return;
  }
  thread_local std::vector<Unit> units;
  units.clear();
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Sequence s = utf8::decode(text, i);
    units.push_back({s.code_point, s.ok, i, s.length});
    i += s.length;
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (!u.ok) {
      out.append(text.substr(u.at, u.length));
    } else if (u.cp < 0x80) {
      out.push_back(static_cast<char>(u.cp >= 'A' && u.cp <= 'Z' ? u.cp + ('a' - 'A') : u.cp));
    } else if (u.cp == CAPITAL_I_WITH_DOT) {
      out.push_back('i');
      utf8::append(out, COMBINING_DOT_ABOVE);
    } else if (u.cp == CAPITAL_SIGMA) {
      const bool final = cased_beside(units, i, -1) && !cased_beside(units, i, +1);
      utf8::append(out, final ? FINAL_SIGMA : SMALL_SIGMA);
    } else {
      utf8::append(out, lower_of(u.cp));
    }
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  to_lower(text, out);
  return out;
}

std::string_view trim(std::string_view text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to) {
    const utf8::Sequence s = utf8::decode(text, from);
    if (!s.ok || !is_js_space(s.code_point)) break;
    from += s.length;
  }
  while (to > from) {
    std::size_t start = to - 1;
    while (start > from && utf8::is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const utf8::Sequence s = utf8::decode(text, start);
    if (!s.ok || start + s.length != to || !is_js_space(s.code_point)) break;
    to = start;
  }
  return text.substr(from, to - from);
}

bool lowered_contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  thread_local std::string lowered;
  to_lower(text, lowered);
  return lowered.find(needle) != std::string::npos;
}

}  // namespace quillet::text

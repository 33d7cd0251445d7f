#include "common/text_fold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
// The only characters besides A-Z that lower to ASCII (scripts/lower_case_table.mjs checks it).
constexpr std::string_view CAPITAL_I_WITH_DOT_UTF8 = "\xC4\xB0";
constexpr std::string_view KELVIN_SIGN_UTF8 = "\xE2\x84\xAA";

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

// The character that ends before byte `end` (end > 0): where it starts and what it is.
utf8::Sequence before(std::string_view text, std::size_t end, std::size_t& start) {
  start = end - 1;
  while (start > 0 && end - start < 4 && utf8::is_continuation(static_cast<unsigned char>(text[start]))) --start;
  utf8::Sequence s = utf8::decode(text, start);
  if (start + s.length != end) {  // not a whole sequence: the last byte alone
    start = end - 1;
    s = utf8::decode(text, start);
  }
  return s;
}

// Whether a cased character comes before byte `from` (backwards) or from byte `from` on
// (forwards), case-ignorable ones skipped; a character that is both counts as case-ignorable,
// as the engines count it.
bool cased_before(std::string_view text, std::size_t from) {
  while (from > 0) {
    std::size_t start = 0;
    const utf8::Sequence s = before(text, from, start);
    if (!s.ok) return false;
    if (!in_ranges(CASE_IGNORABLE, s.code_point)) return in_ranges(CASED, s.code_point);
    from = start;
  }
  return false;
}

bool cased_after(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    const utf8::Sequence s = utf8::decode(text, from);
    if (!s.ok) return false;
    if (!in_ranges(CASE_IGNORABLE, s.code_point)) return in_ranges(CASED, s.code_point);
    from += s.length;
  }
  return false;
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
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c));
      ++i;
      continue;
    }
    const utf8::Sequence s = utf8::decode(text, i);
    if (!s.ok) {
      out.append(text.substr(i, s.length));
    } else if (s.code_point == CAPITAL_I_WITH_DOT) {
      out.push_back('i');
      utf8::append(out, COMBINING_DOT_ABOVE);
    } else if (s.code_point == CAPITAL_SIGMA) {
      const bool final = cased_before(text, i) && !cased_after(text, i + s.length);
      utf8::append(out, final ? FINAL_SIGMA : SMALL_SIGMA);
    } else {
      const std::uint32_t lower = lower_of(s.code_point);
      if (lower == s.code_point)
        out.append(text.substr(i, s.length));
      else
        utf8::append(out, lower);
    }
    i += s.length;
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

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether `needle` (ASCII) occurs in `text` with the text's capitals A-Z taken as small letters,
// its other bytes as they are; no copy of the text is made. The places where the needle's first
// letter stands are found by memchr, small letter and capital in turn.
bool occurs_ascii_lowered(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  const std::size_t last = text.size() - needle.size();
  const auto matches_at = [&](std::size_t i) {
    for (std::size_t j = 1; j < needle.size(); ++j)
      if (ascii_lower(text[i + j]) != needle[j]) return false;
    return true;
  };
  const char first = needle.front();
  const char capital = first >= 'a' && first <= 'z' ? static_cast<char>(first - ('a' - 'A')) : first;
  for (const char c : {first, capital}) {
    for (std::size_t from = 0; from <= last;) {
      const void* hit = std::memchr(text.data() + from, c, last + 1 - from);
      if (!hit) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      if (matches_at(at)) return true;
      from = at + 1;
    }
    if (capital == first) break;
  }
  return false;
}

}  // namespace

bool lowered_contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  // An ASCII needle can only meet ASCII bytes of the lowered text, which keeps the text's ASCII
  // bytes in their order (A-Z lowered): a match among them is a match. Besides A-Z only İ and
  // the Kelvin sign lower to ASCII letters: without them, there is no other match to find.
  const bool ascii_needle =
      std::all_of(needle.begin(), needle.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii_needle) {
    if (occurs_ascii_lowered(text, needle)) return true;
    if (text.find(CAPITAL_I_WITH_DOT_UTF8) == std::string_view::npos &&
        text.find(KELVIN_SIGN_UTF8) == std::string_view::npos)
      return false;
  }
  thread_local std::string lowered;
  to_lower(text, lowered);
  return lowered.find(needle) != std::string::npos;
}

}  // namespace quillet::text

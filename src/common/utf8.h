#pragma once
// UTF-8, decoded and validated one way for the whole program.
//
// Well-formed means Unicode's table of well-formed byte sequences: no overlong form, no
// surrogate (U+D800..U+DFFF), nothing beyond U+10FFFF, no sequence cut short. Where the bytes
// are not well-formed, decode() answers the longest start of a sequence that could still have
// been one (at least one byte), so that a reader that replaces each such start with U+FFFD
// replaces as few bytes as possible and never swallows the character after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::utf8 {

inline constexpr std::uint32_t REPLACEMENT = 0xFFFD;

struct Sequence {
  std::size_t length;        // bytes taken: the sequence, or the ill-formed start (>= 1)
  std::uint32_t code_point;  // the character, or REPLACEMENT when !ok
  bool ok;
};

// The sequence that starts at text[i] (i < text.size()).
constexpr Sequence decode(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {1, c, true};
  std::size_t len = 0;
  std::uint32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0Fu;
    lo = c == 0xE0 ? 0xA0 : 0x80;  // E0 80..9F would be overlong
    hi = c == 0xED ? 0x9F : 0xBF;  // ED A0..BF would be a surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07u;
    lo = c == 0xF0 ? 0x90 : 0x80;  // F0 80..8F would be overlong
    hi = c == 0xF4 ? 0x8F : 0xBF;  // F4 90.. would be beyond U+10FFFF
  } else {
    return {1, REPLACEMENT, false};  // a continuation byte, C0, C1 or F5..FF
  }
  std::size_t good = 1;  // bytes of the sequence that fit so far
  while (good < len && i + good < text.size()) {
    const auto cc = static_cast<unsigned char>(text[i + good]);
    if (cc < (good == 1 ? lo : 0x80) || cc > (good == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (cc & 0x3Fu);
    ++good;
  }
  if (good < len) return {good, REPLACEMENT, false};
  return {len, cp, true};
}

// Where the first ill-formed sequence of `text` starts, or npos when the whole text is well-formed.
std::size_t first_invalid(std::string_view text);
inline bool valid(std::string_view text) { return first_invalid(text) == std::string_view::npos; }

// The bytes a sequence takes by its first byte alone: 2, 3 or 4 for a lead byte, 1 for any
// other (ASCII, a continuation byte, a byte no sequence starts with). For counting characters
// of a text already known to be well-formed.
constexpr std::size_t lead_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
}
constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Appends `cp` as UTF-8; a surrogate or a value beyond U+10FFFF is written as U+FFFD.
void append(std::string& out, std::uint32_t cp);

}  // namespace quillet::utf8

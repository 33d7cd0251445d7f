// The one UTF-8 decoder: well-formed sequences of each length, and the ill-formed kinds
// (overlong, surrogate, beyond U+10FFFF, cut short, stray bytes) with how much each takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.h"

namespace quillet::utf8 {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  bool ok;
  std::size_t length;  // what decode() takes at the start
  std::uint32_t code_point;
};

const std::vector<Case> CASES = {
    {"ascii", "A", true, 1, 0x41},
    {"two bytes", "\xC3\xA9", true, 2, 0xE9},
    {"smallest two", "\xC2\x80", true, 2, 0x80},
    {"three bytes", "\xE2\x82\xAC", true, 3, 0x20AC},
    {"smallest three", "\xE0\xA0\x80", true, 3, 0x800},
    {"last before surrogates", "\xED\x9F\xBF", true, 3, 0xD7FF},
    {"first after surrogates", "\xEE\x80\x80", true, 3, 0xE000},
    {"four bytes", "\xF0\x9F\x98\x80", true, 4, 0x1F600},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},
    {"overlong two (C0)", "\xC0\xAF", false, 1, REPLACEMENT},
    {"overlong two (C1)", "\xC1\xBF", false, 1, REPLACEMENT},
    {"overlong three", "\xE0\x80\xAF", false, 1, REPLACEMENT},
    {"overlong four", "\xF0\x80\x80\xAF", false, 1, REPLACEMENT},
    {"high surrogate", "\xED\xA0\x80", false, 1, REPLACEMENT},
    {"low surrogate", "\xED\xBF\xBF", false, 1, REPLACEMENT},
    {"U+110000", "\xF4\x90\x80\x80", false, 1, REPLACEMENT},
    {"lead F5", "\xF5\x80\x80\x80", false, 1, REPLACEMENT},
    {"five-byte form", "\xF8\x88\x80\x80\x80", false, 1, REPLACEMENT},
    {"FF", "\xFF", false, 1, REPLACEMENT},
    {"stray continuation", "\x80", false, 1, REPLACEMENT},
    {"two cut at the end", "\xC3", false, 1, REPLACEMENT},
    {"three cut at the end", "\xE2\x82", false, 2, REPLACEMENT},
    {"four cut at the end", "\xF0\x9F\x98", false, 3, REPLACEMENT},
    {"three cut by ASCII",
     "\xE2\x82"
     "A",
     false, 2, REPLACEMENT},
    {"four cut by a new lead", "\xF0\x9F\xC3\xA9", false, 2, REPLACEMENT},
};

TEST(Utf8, DecodesAndValidatesEachKindOfSequence) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    const Sequence s = decode(c.bytes, 0);
    EXPECT_EQ(s.ok, c.ok);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.code_point, c.code_point);
    // Alone, and between well-formed text: where the first fault is.
    EXPECT_EQ(valid(c.bytes), c.ok && c.length == c.bytes.size());
    const std::string framed = "ab\xC3\xA9" + c.bytes + "z";
    EXPECT_EQ(first_invalid(framed), c.ok ? std::string::npos : 4u);
    // What a well-formed sequence decodes to encodes back to its bytes.
    if (c.ok) {
      std::string out;
      append(out, s.code_point);
      EXPECT_EQ(out, c.bytes.substr(0, s.length));
      EXPECT_EQ(lead_length(static_cast<unsigned char>(c.bytes[0])), c.length);
    }
  }
}

TEST(Utf8, EncodesSurrogatesAndValuesBeyondTheRangeAsTheReplacement) {
  for (std::uint32_t cp : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    std::string out;
    append(out, cp);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << cp;
  }
}

}  // namespace
}  // namespace quillet::utf8

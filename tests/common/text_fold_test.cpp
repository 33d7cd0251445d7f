// Lowering and trimming as the pages' JavaScript does: each expected text is what
// String.prototype.toLowerCase / trim answers for the input.
#include <gtest/gtest.h>

#include <string>

#include "common/text_fold.h"

namespace quillet::text {
namespace {

TEST(TextFold, LowersAsJavaScript) {
  const std::pair<std::string, std::string> table[] = {
      {"Plain ASCII 42!", "plain ascii 42!"},
      {"ÀÉÎ ÕÜ", "àéî õü"},
      {"ДОМ", "дом"},
      {"ԱԲ", "աբ"},
      {"Ꭰ", "ꭰ"},    // Cherokee: its lower case lies after it
      {"𐐀𐐁", "𐐨𐐩"},    // beyond U+FFFF
      {"ǄǅǇ", "ǆǆǉ"},  // title case too
      {"Ⅻ", "ⅻ"},
      {"ẞ", "ß"},
      {"İI", "i\u0307i"},            // İ becomes two characters
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},  // Σ ends a word: ς
      {"ΣΣΣ", "σσς"},
      {"ʰΣ", "ʰσ"},  // a modifier letter counts as case-ignorable, not as a letter before Σ
      {"AʰΣ", "aʰς"},
      {"AΣʰb", "aσʰb"},
      {"A.Σ", "a.ς"},
      {"A\xff\xfe", "a\xff\xfe"},  // bytes that are not UTF-8 stay as they are
      {"", ""},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(to_lower(in), out) << in;
}

TEST(TextFold, TrimsAsJavaScript) {
  const std::pair<std::string, std::string> table[] = {
      {"  word  ", "word"},
      {"\t\n\r\v\fword\u00a0\ufeff", "word"},
      {"\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000a b\u3000", "a b"},
      {"\u0085word\u200b", "\u0085word\u200b"},  // NEL and the zero-width space are not white space to trim
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(trim(in), out) << in;
}

TEST(TextFold, ContainsLowered) {
  EXPECT_TRUE(lowered_contains("Cell MEMBRANES", "membranes"));
  EXPECT_TRUE(lowered_contains("anything", ""));
  EXPECT_FALSE(lowered_contains("ΟΔΟΣ", "σ"));
  EXPECT_TRUE(lowered_contains("ΟΔΟΣ", "ς"));
  // The two characters besides A-Z that lower to ASCII letters, met by an ASCII needle.
  EXPECT_TRUE(lowered_contains("300 \u212Aelvin", "kelvin"));
  EXPECT_TRUE(lowered_contains("İstanbul", "i"));
  EXPECT_FALSE(lowered_contains("İstanbul", "istanbul"));
  EXPECT_TRUE(lowered_contains("“Enzymes” ÄRGER", "enzymes"));
  EXPECT_TRUE(lowered_contains("“Enzymes” ÄRGER", "ärger"));
  // An ASCII needle is first looked for among the text's ASCII bytes: its edges, and matches
  // that only the lowering of İ or the Kelvin sign makes.
  struct Case {
    const char* text;
    const char* needle;
    bool found;
  };
  for (const Case& c :
       {Case{"Cell", "cell", true}, Case{"Cell", "cells", false}, Case{"a cELL", "ell", true},
        Case{"CELL!", "l!", true}, Case{"(3) Cell", "(3", true}, Case{"CeLl", "cel l", false}, Case{"ABİ", "abi", true},
        Case{"ABİ", "abix", false}, Case{"İ ABC", "abc", true}, Case{"\xE2\x84 \xAA", "k", false}})
    EXPECT_EQ(lowered_contains(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

}  // namespace
}  // namespace quillet::text

// The import reads its document with a reader of its own and leaves every text it is unsure of
// to the library's parser: for any text, what it reads (the rows, their kinds, the settings, the
// refusal and its message) must be what the library's reading gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backend/api/import_document.h"
#include "backend/database/user_tables.h"

namespace quillet::api::import {
namespace {

// The list is built once, on the first call, and shared by reference. The user tables come first
// with their flag true, and settings is appended last with its flag false. Both readers get this
// same list, and same_reading uses a key's position in it as the index into a document's parts, so
// the order has to stay the same for a whole comparison.
const std::vector<Key>& keys() {
  static const std::vector<Key> out = [] {
    std::vector<Key> k;
    for (const database::UserTable& table : database::USER_TABLES) k.push_back({table.name.data(), true});
    k.push_back({"settings", false});
    return k;
  }();
  return out;
}

// Equal values of equal kinds (the library's == takes 1 and 1u, or 1 and 1.0, as equal).
::testing::AssertionResult same_value(const Json& a, const Json& b) {
  // type() tells signed, unsigned and floating numbers apart, so 1 and 1u already fail here.
  // Comparing the sizes first is also what lets the loops below walk b by the length of a.
  if (a.type() != b.type() || a.size() != b.size())
    return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
  if (a.is_object()) {
    // Both iterators advance together and only the end of a is tested, which holds because the
    // sizes are equal. Keys are compared at each step, so two objects that iterate in different
    // orders count as different.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same_value(x.value(), y.value()))
        return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
  }
  // 0.0 == -0.0 is true, so the final comparison would miss a lost minus sign. The case "-0.0"
  // needs this check.
  if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>()))
    return ::testing::AssertionFailure() << "signs of " << a.dump() << " and " << b.dump();
  // Only scalars of one type get this far, so the library's == no longer has two number kinds to
  // bridge and compares the values themselves.
  if (a != b) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_list(const CompactList& a, const CompactList& b) {
  if (a.keys != b.keys) return ::testing::AssertionFailure() << "keys differ";
  // These counts guard the loops further down, which index b with positions taken from a.
  if (a.size() != b.size() || a.others != b.others || a.cells.size() != b.cells.size())
    return ::testing::AssertionFailure() << "entries: " << a.size() << "+" << a.others << " vs " << b.size() << "+"
                                         << b.others;
  // The text is compared whole, so the cell loop has no need to look up the characters of any
  // single cell.
  if (a.text != b.text) return ::testing::AssertionFailure() << "texts differ";
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a.starts[i] != b.starts[i]) return ::testing::AssertionFailure() << "entry " << i << " starts elsewhere";
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const Cell &x = a.cells[i], &y = b.cells[i];
    // Key, kind and length must agree for every cell. What else is compared depends on the kind,
    // and each later step runs only while the cells are still equal.
    bool equal = x.key == y.key && x.kind() == y.kind() && x.length == y.length;
    // Reals are compared byte by byte instead of with ==, so 0.0 and -0.0 differ, and so do two
    // doubles that are only a rounding step apart.
    if (equal && x.kind() == Cell::Kind::real) equal = std::memcmp(&x.real, &y.real, sizeof x.real) == 0;
    // A nested cell's offset is a position in its own list's nested values. The values found there
    // are compared, not the offsets themselves.
    if (equal && x.kind() == Cell::Kind::nested) equal = same_value(a.nested[x.offset], b.nested[y.offset]);
    if (equal && x.kind() != Cell::Kind::real && x.kind() != Cell::Kind::nested) equal = x.integer == y.integer;
    if (!equal) return ::testing::AssertionFailure() << "cell " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_reading(const Reading& a, const Reading& b) {
  // A refusal has to match in its message and in both flags. Two readings that fail for different
  // reasons do not count as the same.
  if (a.error != b.error || a.too_deep != b.too_deep || a.too_large != b.too_large)
    return ::testing::AssertionFailure() << "'" << a.error << "' vs '" << b.error << "'";
  if (a.document.has_value() != b.document.has_value())
    return ::testing::AssertionFailure() << "one reading has a document";
  // The check above showed that both readings have a document or neither has, so testing a is
  // enough. Two matching refusals end here as equal, and below this point both documents can be
  // dereferenced.
  if (!a.document) return ::testing::AssertionSuccess();
  if (a.document->type_name != b.document->type_name)
    return ::testing::AssertionFailure() << a.document->type_name << " vs " << b.document->type_name;
  for (std::size_t i = 0; i < keys().size(); ++i) {
    const Part &x = a.document->parts[i], &y = b.document->parts[i];
    if (x.present != y.present || x.is_list != y.is_list)
      return ::testing::AssertionFailure() << keys()[i].name << ": present or list differs";
    // The failed result already describes the two values. Streaming the key's name into it adds
    // which part of the document they came from.
    if (auto r = same_value(x.value, y.value); !r) return r << " (" << keys()[i].name << ")";
    if (auto r = same_list(x.compact, y.compact); !r) return r << " (" << keys()[i].name << ")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult reads_as_library(const std::string& text) {
  // The same text and keys go through both readers. The library's reading is the reference, so no
  // test needs to spell out an expected result for each text.
  return same_reading(read_document(text, keys()), read_document_with_library(text, keys()));
}

// The value is pasted in unquoted and unchecked, so it can be malformed: wrap("01") gives
// {"topics": [{"id": "t1", "notes": 01}]}. A string value has to bring its own quotes.
std::string wrap(const std::string& value) { return R"({"topics": [{"id": "t1", "notes": )" + value + "}]}"; }

// A small document of every kind of value, as an export writes it and in forms it does not.
const std::string SAMPLE =
    "{\"quillet_version\": \"1.2\", \"exported_at\": \"2026-03-01T10:00:00\", \"topics\": [{\"id\": \"t1\", "
    "\"name\": \"Alg\\u00e8bre \\\"1\\\" \\\\ \\/ \\b\\f\\n\\r\\t\", \"subject\": \"Math \xc3\xa9\xe2\x82\xac\xf0\x9f"
    "\x98\x80\", \"priority\": 2, \"ease_factor\": 2.5, \"interval\": -0, \"stability\": 1e3, \"difficulty\": "
    "-1.25E-2, "
    "\"repetitions\": 18446744073709551615, \"last_rating\": -9223372036854775808, \"color\": null, \"x\": true, "
    "\"y\": false, \"name\": \"again\"},\n  {\"id\": 7, \"notes\": [1, {\"a\": [\"b\", 2.0]}], \"m\": {}},\n  3, "
    "[4], \"five\"], \"sessions\": [], \"exams\": [{\"id\": \"e1\", \"topic_ids\": [\"t1\", \"t2\"], \"q\": "
    "\"\\ud83d\\ude00\\u0000\"}], \"other\": {\"topics\": [1]}, \"settings\": {\"user_name\": \"X\", \"n\": "
    "12345678901234567890123, \"list\": [1, -2, 3.5, null], \"user_name\": \"Y\"}}";

TEST(ImportReading, ReadsEveryTextAsTheLibrary) {
  // Many cases sit on either side of a limit. 9223372036854775807 is the largest signed 64-bit
  // integer and 18446744073709551615 the largest unsigned one, each followed by the next value up.
  // In UTF-8, ed 9f bf is the last code point before the surrogates and ed a0 80 would be the
  // first surrogate; f4 8f bf bf is U+10FFFF and f4 90 80 80 lies just beyond it.
  const std::string cases[] = {
      SAMPLE,
      " \t\r\n" + SAMPLE + " \n",
      "\xEF\xBB\xBF" + SAMPLE,  // a byte order mark
      "\xEF\xBB" + SAMPLE,
      "",
      "   ",
      "[1, 2]",
      "\"text\"",
      "7",
      "null",
      "{}",
      "{\"topics\": []}",
      "{\"topics\": {\"a\": 1}, \"settings\": [1]}",
      "{\"topics\": [], \"settings\": \"s\"}",
      "{\"topics\": [],}",
      "{\"topics\": [1,]}",
      "{\"topics\": [1 2]}",
      "{\"topics\" [1]}",
      "{\"topics\": [1]",
      "{\"topics\": [1]} x",
      "{\"topics\": [1]}}",
      "{topics: []}",
      "{\"topics\": [{\"id\": \"t1\"}], \"topics\": [{\"id\": \"t2\"}]}",
      wrap("\"a\\x\""),
      wrap("\"a\\u12G4\""),
      wrap("\"a\\u12\""),
      wrap("\"\\ud83d\""),
      wrap("\"\\ud83dx\""),
      wrap("\"\\ud83d\\u0041\""),
      wrap("\"\\ude00\""),
      wrap("\"\\u0000\\u007f\\u0080\\u07ff\\u0800\\uffff\\udbff\\udfff\""),
      wrap("\"a\tb\""),
      wrap("\"a\x7f"
           "b\""),
      wrap("\"unterminated"),
      wrap("\"\xc0\x80\""),
      wrap("\"\xc1\xbf\""),
      wrap("\"\xc2\""),
      wrap("\"\xe0\x9f\x80\""),
      wrap("\"\xed\xa0\x80\""),
      wrap("\"\xed\x9f\xbf\""),
      wrap("\"\xef\xbf\xbf\""),
      wrap("\"\xf0\x8f\xbf\xbf\""),
      wrap("\"\xf4\x8f\xbf\xbf\""),
      wrap("\"\xf4\x90\x80\x80\""),
      wrap("\"\xf5\x80\x80\x80\""),
      wrap("\"\x80\""),
      wrap("\"\xff\""),
      wrap("0"),
      wrap("-0"),
      wrap("-0.0"),
      wrap("01"),
      wrap("-01"),
      wrap("1."),
      wrap(".5"),
      wrap("-"),
      wrap("+1"),
      wrap("1e"),
      wrap("1e+"),
      wrap("1E-2"),
      wrap("9223372036854775807"),
      wrap("9223372036854775808"),
      wrap("18446744073709551615"),
      wrap("18446744073709551616"),
      wrap("-9223372036854775808"),
      wrap("-9223372036854775809"),
      wrap("123456789012345678901234567890"),
      wrap("0.1"),
      wrap("2.2250738585072011e-308"),
      wrap("4.9e-324"),
      wrap("1e-400"),
      wrap("1.7976931348623157e308"),
      wrap("1e309"),
      wrap("-1e309"),
      wrap("tru"),
      wrap("truex"),
      wrap("nul"),
      wrap("falsy"),
      wrap("[" + std::string(254, '[') + std::string(254, ']') + "]"),
      wrap(std::string(255, '[') + std::string(255, ']')),
      wrap(std::string(300, '[')),
      "{\"topics\": [{\"id\": \"t1\", \"notes\": \"a\"}], \"x\": " + std::string(300, '[') + std::string(300, ']') +
          "}",
  };
  // EXPECT lets the remaining cases run after a failure. Only the first 120 bytes are printed,
  // since the nested cases run to hundreds of brackets.
  for (const std::string& text : cases) EXPECT_TRUE(reads_as_library(text)) << text.substr(0, 120);
}

// Any change to a document, well-formed or not, reads as the library reads it.
TEST(ImportReading, ReadsChangedDocumentsAsTheLibrary) {
  // With a fixed seed each run makes the same changes. The draws below use % and not a standard
  // distribution, whose results may differ between library implementations.
  std::mt19937 random(20261221);
  // The set mixes JSON punctuation, pieces of numbers, escapes and literals, control bytes
  // including NUL, and UTF-8 lead and continuation bytes, so changes hit the grammar as well as
  // the encoding.
  const char bytes[] = {'"',    '\\',   '{',    '}',    '[',    ']',    ',',    ':',   ' ',  '\n',
                        '0',    '9',    '-',    '.',    'e',    'u',    'n',    't',   '\0', '\x1f',
                        '\x7f', '\x80', '\xbf', '\xc3', '\xe2', '\xed', '\xf0', '\xff'};
  for (int round = 0; round < 3000; ++round) {
    std::string text = SAMPLE;
    // Each round starts again from the sample and takes one to three changes, so most of the
    // document stays intact around them.
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int c = 0; c < changes; ++c) {
      // The text must not be empty here, because a remainder by zero is undefined. The check after
      // the switch keeps that true for the next change.
      const std::size_t at = random() % text.size();
      const char byte = bytes[random() % sizeof bytes];
      // The four outcomes are to replace a byte, insert one before the position, erase one to
      // three bytes (fewer at the end of the text), or cut off everything from the position on.
      switch (random() % 4) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
          break;
        case 2:
          text.erase(at, 1 + random() % 3);
          break;
        default:
          text.resize(at);
      }
      // Cutting at position 0 or erasing the last bytes can leave nothing, so a lone brace takes
      // its place.
      if (text.empty()) text = "{";
    }
    // ASSERT stops at the first difference, and the message carries the whole changed text so that
    // it can be tried on its own.
    ASSERT_TRUE(reads_as_library(text)) << "round " << round << ": " << text;
  }
}

// The budget is that of the bytes outside white space: a list of tiny values that fits the
// budget of all its bytes only thanks to its blanks is refused as too large, as the library's
// reading refuses it.
TEST(ImportReading, BlanksDoNotWidenTheBudget) {
  std::string ones = "[1";
  // Each item takes 12 bytes, of which 10 are blanks. The list comes to about 18 million bytes,
  // but only about 3 million of them lie outside white space.
  for (int i = 0; i < 1500000; ++i) ones += ",          1";
  ones += "]";
  const std::string text = wrap(ones);
  const Reading reading = read_document(text, keys());
  // The flag is checked by itself because comparing the two readings would also pass if both
  // accepted the text.
  EXPECT_TRUE(reading.too_large);
  EXPECT_TRUE(same_reading(reading, read_document_with_library(text, keys())));
  // With fewer items the same layout fits and reads.
  const std::string fits = wrap("[1" + std::string(ones.data() + 2, 12 * 100000) + "]");
  // Skipping the leading "[1" and taking 12 * 100000 bytes copies exactly 100000 whole items, so
  // this list holds 100001 ones and no item is cut in half.
  EXPECT_TRUE(read_document(fits, keys()).document.has_value());
  EXPECT_TRUE(reads_as_library(fits));
}

}  // namespace
}  // namespace quillet::api::import

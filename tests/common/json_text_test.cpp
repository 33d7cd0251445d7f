#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json_text.h"

namespace quillet {
namespace {

struct TextCase {
  Json value;
  const char* settings_form;
  const char* backup_form;
};

TEST(JsonText, WritesBothForms) {
  // Reals keep a point or an exponent, as 1.0 and 1e+16 show. U+1F600 does not fit in four hex
  // digits, so the settings form writes the surrogate pair d83d, de00. Members keep the order they
  // were given in: b stays before a.
  const TextCase cases[] = {
      {Json(false), "false", "false"},
      {Json(nullptr), "null", "null"},
      {Json(6), "6", "6"},
      {Json(-42), "-42", "-42"},
      {Json(1.0), "1.0", "1.0"},
      {Json(0.9), "0.9", "0.9"},
      {Json(1e-05), "1e-05", "1e-05"},
      {Json(0.0001), "0.0001", "0.0001"},
      {Json(1e16), "1e+16", "1e+16"},
      {Json(1.5e16), "1.5e+16", "1.5e+16"},
      {Json(123456789012345.0), "123456789012345.0", "123456789012345.0"},
      {Json(0.1 + 0.2), "0.30000000000000004", "0.30000000000000004"},
      {Json(-2.5), "-2.5", "-2.5"},
      {Json(""), "\"\"", "\"\""},
      {Json("importance"), "\"importance\"", "\"importance\""},
      {Json("Zo\u00eb"), "\"Zo\\u00eb\"", "\"Zo\u00eb\""},
      {Json("\U0001F600"), "\"\\ud83d\\ude00\"", "\"\U0001F600\""},
      {Json("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"", "\"a\\\"b\\\\c\\n\\t\\u0001\""},
      {Json::object(), "{}", "{}"},
      {Json::array(), "[]", "[]"},
      {Json::array({"a", "b"}), "[\"a\", \"b\"]", "[\"a\", \"b\"]"},
      {Json{{"b", 1}, {"a", {{"x", 2.0}}}}, "{\"b\": 1, \"a\": {\"x\": 2.0}}", "{\"b\": 1, \"a\": {\"x\": 2.0}}"},
      {Json{{"Fran\u00e7ais", "#337EA9"}}, "{\"Fran\\u00e7ais\": \"#337EA9\"}", "{\"Fran\u00e7ais\": \"#337EA9\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json_text(c.value, JsonForm::settings), c.settings_form) << c.value.dump();
    EXPECT_EQ(to_json_text(c.value, JsonForm::backup), c.backup_form) << c.value.dump();
  }
}

// Text that is not UTF-8 (stored by another tool) is written with U+FFFD for each longest start
// of a sequence, so both forms always read back; well-formed text stays as it is.
TEST(JsonText, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";
  // Literals such as "a\xFF" "b" are split because a hex escape takes in each hex digit that
  // follows, and b is one. E2 82 validly starts a longer sequence and costs one replacement; F4 90
  // starts none, so that row's four bytes cost four.
  const struct {
    std::string bytes;
    std::string backup_form;  // inside the quotes
    std::string settings_form;
  } cases[] = {
      {"a\xFF"
       "b",
       "a" + R + "b", "a\\ufffdb"},
      {"\xC0\x80", R + R, "\\ufffd\\ufffd"},                                // an overlong NUL
      {"\xED\xA0\x80", R + R + R, "\\ufffd\\ufffd\\ufffd"},                 // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R, "\\ufffd\\ufffd\\ufffd\\ufffd"},  // beyond U+10FFFF
      {"\xE2\x82"
       "A",
       R + "A", "\\ufffdA"},                   // cut short, then ASCII
      {"x\xF0\x9F\x98", "x" + R, "x\\ufffd"},  // cut short at the end
      {"\x80\xBF", R + R, "\\ufffd\\ufffd"},   // continuation bytes alone
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
       "\\u00e9\\u20ac\\ud83d\\ude00\\ud7ff\\ue000\\udbff\\udfff"},  // the edges of well-formed text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Json(c.backup_form).dump());
    const std::string backup = to_json_text(Json(c.bytes), JsonForm::backup);
    EXPECT_EQ(backup, "\"" + c.backup_form + "\"");
    EXPECT_EQ(to_json_text(Json(c.bytes), JsonForm::settings), "\"" + c.settings_form + "\"");
    auto read = try_parse_json(backup);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Json(c.backup_form));
    EXPECT_EQ(try_parse_json(to_json_text(Json(c.bytes), JsonForm::settings)), read);
  }
}

TEST(JsonText, RealsReadBackAsTheSameKindAndValue) {
  // 5e-324 is the smallest double above zero. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, so the value tested is 9007199254740992.
  for (double x : {1.0, 0.9, 1e-05, 2.0e300, 5e-324, 0.1, 3.7145, 100.0, 1e15, 9007199254740993.0}) {
    auto parsed = try_parse_json(to_json_text(Json(x)));
    ASSERT_TRUE(parsed) << x;
    // Written without its .0, a real such as 100.0 would come back as an integer.
    EXPECT_TRUE(parsed->is_number_float()) << x;
    EXPECT_EQ(parsed->get<double>(), x);
  }
  EXPECT_TRUE(try_parse_json("6")->is_number_integer());
}

TEST(JsonText, IndentPutsEachMemberOnItsLine) {
  Json v{{"a", Json::array({1, 2})}, {"b", Json::object()}};
  EXPECT_EQ(to_json_text(v, JsonForm::backup, 2), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
}

// Text that cannot be parsed gives an empty result, not an exception, and empty text counts as
// such rather than as null.
TEST(JsonText, InvalidTextIsNotParsed) {
  EXPECT_FALSE(try_parse_json("not json"));
  EXPECT_FALSE(try_parse_json(""));
  EXPECT_FALSE(try_parse_json("{\"a\": }"));
}

}  // namespace
}  // namespace quillet

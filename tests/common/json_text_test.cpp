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

TEST(JsonText, RealsReadBackAsTheSameKindAndValue) {
  for (double x : {1.0, 0.9, 1e-05, 2.0e300, 5e-324, 0.1, 3.7145, 100.0, 1e15, 9007199254740993.0}) {
    auto parsed = try_parse_json(to_json_text(Json(x)));
    ASSERT_TRUE(parsed) << x;
    EXPECT_TRUE(parsed->is_number_float()) << x;
    EXPECT_EQ(parsed->get<double>(), x);
  }
  EXPECT_TRUE(try_parse_json("6")->is_number_integer());
}

TEST(JsonText, IndentPutsEachMemberOnItsLine) {
  Json v{{"a", Json::array({1, 2})}, {"b", Json::object()}};
  EXPECT_EQ(to_json_text(v, JsonForm::backup, 2), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
}

TEST(JsonText, InvalidTextIsNotParsed) {
  EXPECT_FALSE(try_parse_json("not json"));
  EXPECT_FALSE(try_parse_json(""));
  EXPECT_FALSE(try_parse_json("{\"a\": }"));
}

}  // namespace
}  // namespace quillet

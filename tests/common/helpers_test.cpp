// Rounding, whole-number conversion, dates and identifiers.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <regex>
#include <set>

#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/rounding.h"
#include "common/uuid.h"

namespace quillet {
namespace {

TEST(Rounding, WholeNumbersTakeHalvesToEven) {
  const std::pair<double, double> cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {3.5, 4},    {-0.5, -0.0}, {-1.5, -2},
                                             {22.5, 22}, {4.5, 4}, {7.5, 8}, {2.4999, 2}, {2.5001, 3},  {0.49, 0}};
  for (auto [in, out] : cases) EXPECT_EQ(round_half_even(in), out) << in;
}

// 2.675 is stored as slightly less than written, so two digits give 2.67. 0.125 and 0.375 are
// stored exactly and are true halves, which go to the even digit: 0.12 and 0.38.
TEST(Rounding, DecimalsFollowTheExactBinaryValue) {
  const std::tuple<double, int, double> cases[] = {
      {1.0050125, 4, 1.005}, {0.9559975, 4, 0.956}, {12.345, 1, 12.3},     {2.675, 2, 2.67}, {3.7145, 1, 3.7},
      {0.125, 2, 0.12},      {0.375, 2, 0.38},      {13.8206, 4, 13.8206}, {-1.25, 1, -1.2}, {35.08391, 4, 35.0839}};
  for (auto [in, digits, out] : cases) EXPECT_EQ(round_to(in, digits), out) << in << " to " << digits;
}

// The decimal text of the exact value, read back: what round_to must answer for every input.
double decimal_text_rounding(double x, int digits) {
  // The largest double has 309 digits before the point; with a sign, the point and nine decimals
  // that makes 320 characters, so the text fits.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  double out = x;
  std::from_chars(buf, res.ptr, out);
  return out;
}

TEST(Rounding, DecimalsAgreeWithTheDecimalTextNearHalvesAndAcrossMagnitudes) {
  // The fixed seed brings the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20261221);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 40);
  for (int digits = 0; digits <= 9; ++digits) {
    const double scale = std::pow(10.0, digits);
    for (int i = 0; i < 4000; ++i) {
      // Values a few units in the last place around a half of the last kept digit, where the
      // scaled product's own rounding could tip the result, and values of any size.
      const double whole = std::floor(unit(random) * 1e5);
      const double half = (whole + 0.5) / scale;
      // Odd rounds step up and even rounds step down. The nextafter in the list below goes up once
      // more, so odd rounds cover two steps above the half, and even rounds come back to the half
      // itself.
      const double near = std::nextafter(half, (i % 2) ? 1e300 : -1e300);
      const double edge = (whole + 0.5 + ((i % 2) ? 1.2e-6 : -1.2e-6)) / scale;  // just outside the text path
      // The factor runs from -0.3 to 0.7 and the power from 2^-12 to 2^40, so both signs and sizes
      // up to about 7.7e11 can occur.
      const double any = (unit(random) - 0.3) * std::ldexp(1.0, exponent(random));
      for (double x : {half, near, std::nextafter(near, 1e300), edge, any, -any})
        ASSERT_EQ(round_to(x, digits), decimal_text_rounding(x, digits)) << std::hexfloat << x << " to " << digits;
    }
  }
}

TEST(Convert, WholeNumberRule) {
  // A number loses its fraction toward zero, so -2.9 gives -2, but text must already be a whole
  // number: "4.5" fails below.
  const std::pair<Json, std::int64_t> good[] = {{Json(3), 3},     {Json(2.9), 2},   {Json(-2.9), -2}, {Json("45"), 45},
                                                {Json(" 7 "), 7}, {Json("-3"), -3}, {Json(true), 1}};
  for (const auto& [in, out] : good) EXPECT_EQ(to_whole(in), out) << in.dump();
  for (const Json& bad : {Json("4.5"), Json("two"), Json(""), Json(nullptr), Json::array(), Json("12abc")})
    EXPECT_THROW(to_whole(bad), Failure) << bad.dump();
  EXPECT_EQ(whole_or(Json(nullptr), 3), 3);
}

TEST(Convert, RealsAndTruth) {
  EXPECT_EQ(try_real(Json("1.2")), 1.2);
  EXPECT_EQ(try_real(Json(2)), 2.0);
  EXPECT_FALSE(try_real(Json("abc")));
  EXPECT_FALSE(try_real(Json(nullptr)));
  for (const Json& f : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(), Json::object()})
    EXPECT_FALSE(truthy(f)) << f.dump();
  // Text and arrays count by being non-empty, not by their content: "false" and [0] are both true.
  for (const Json& t : {Json(true), Json(1), Json("false"), Json::array({0}), Json(-0.1)})
    EXPECT_TRUE(truthy(t)) << t.dump();
}

// Control characters go wherever they stand; tabs and line breaks stay when asked; bytes of
// UTF-8 characters are no control characters.
TEST(Convert, TextWithoutControlCharacters) {
  struct Case {
    std::string text;
    bool keep_line_breaks;
    std::string expected;
  };
  // The row with the NUL passes its length, 3, because a string built from the bare literal would
  // end at that NUL. Of a terminal escape sequence only the ESC byte goes; the printable rest,
  // such as [1m, stays.
  const Case cases[] = {
      {"", false, ""},
      {"plain text, résumé", false, "plain text, résumé"},
      {std::string("\0a\x01", 3), false, "a"},
      {"a\tb\nc\rd\x7f\x1f", false, "abcd"},
      {"a\tb\nc\rd\x7f\x1f", true, "a\tb\nc\rd"},
      {"\x1b[1mbold\x1b[0m", true, "[1mbold[0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_control_characters(c.text, c.keep_line_breaks), c.expected) << c.text;
}

TEST(Dates, ParseOnlyRealCalendarDays) {
  EXPECT_EQ(format_date(*parse_date("2024-02-29")), "2024-02-29");
  for (const char* bad : {"2023-02-29", "2025-13-01", "2025-1-01", "20250101", "", "2025-01-01T00:00", "abcd-ef-gh"})
    EXPECT_FALSE(parse_date(bad)) << bad;
  EXPECT_THROW(parse_date_or_fail("nope"), Failure);
  EXPECT_EQ(format_date(add_days(*parse_date("2025-12-31"), 1)), "2026-01-01");
  EXPECT_EQ(days_between(*parse_date("2025-01-01"), *parse_date("2025-03-01")), 59);
}

TEST(Dates, TimestampsLeaveOutZeroMicroseconds) {
  LocalDateTime t{*parse_date("2026-12-20"), 9, 5, 7, 0};
  EXPECT_EQ(format_timestamp(t), "2026-12-20T09:05:07");
  t.microsecond = 42;
  EXPECT_EQ(format_timestamp(t), "2026-12-20T09:05:07.000042");
}

TEST(Dates, FixedClockSetsToday) {
  {
    ScopedFixedClock clock("2025-01-03");
    EXPECT_EQ(today_string(), "2025-01-03");
    EXPECT_EQ(now_timestamp().substr(0, 10), "2025-01-03");
  }
  // The fixed date must end with the clock's scope, or later tests would see it too.
  EXPECT_NE(today_string(), "2025-01-03");
}

TEST(Uuid, VersionFourAndDistinct) {
  // The third group starts with the version, 4. The fourth starts with 8, 9, a or b, the hex
  // digits whose top two bits are 10, which mark the variant.
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = new_uuid4();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace quillet

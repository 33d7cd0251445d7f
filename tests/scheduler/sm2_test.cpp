// The SM-2 step on a 0-10 rating.
#include <gtest/gtest.h>

#include "backend/scheduler/sm2.h"

namespace quillet::scheduler {

void PrintTo(const Sm2State& s, std::ostream* os) {
  *os << "{" << s.ease_factor << ", " << s.interval << ", " << s.repetitions << "}";
}

namespace {

struct Sm2Case {
  double ease;
  std::int64_t interval, repetitions;
  double rating;
  Sm2State expected;
};

TEST(CalculateSm2, Table) {
  const Sm2Case cases[] = {
      {2.5, 1, 0, 10, {2.6, 1, 1}},     {2.6, 1, 1, 10, {2.7, 6, 2}},  {2.7, 6, 2, 10, {2.8, 16, 3}},  // 6 x 2.7 = 16.2
      {2.25, 10, 3, 10, {2.35, 22, 4}},  // 22.5 goes to the even neighbour
      {2.5, 6, 2, 0, {2.15, 1, 0}},     {2.5, 6, 2, 5, {2.275, 1, 0}}, {2.5, 6, 2, 6, {2.36, 15, 3}},
      {2.5, 6, 2, 7, {2.435, 15, 3}},   {2.5, 6, 2, 8, {2.5, 15, 3}},  {2.5, 6, 2, 9, {2.555, 15, 3}},
      {2.5, 6, 2, 10, {2.6, 15, 3}},    {2.5, 6, 2, 12, {2.6, 15, 3}},  // q capped at 5
      {2.5, 6, 2, -4, {2.05, 1, 0}},                                    // no lower bound on q
      {1.3, 5, 3, 0, {1.3, 1, 0}},                                      // ease floor on failure
      {1.3, 5, 3, 6, {1.3, 6, 4}},   // ease floor on success; 5 x 1.3 = 6.5 goes to 6
      {2.5, 0, 5, 10, {2.6, 1, 6}},  // a zero interval still grows to at least one day
      {2.5, 7, 1, 8, {2.5, 6, 2}},      {2.5, 40, 0, 8, {2.5, 1, 1}},
  };
  for (const Sm2Case& c : cases) {
    Sm2State got = calculate_sm2(c.ease, c.interval, c.repetitions, c.rating);
    EXPECT_EQ(got.interval, c.expected.interval)
        << c.ease << " " << c.interval << " " << c.repetitions << " r" << c.rating;
    EXPECT_EQ(got.repetitions, c.expected.repetitions) << c.ease << " r" << c.rating;
    EXPECT_DOUBLE_EQ(got.ease_factor, c.expected.ease_factor) << c.ease << " r" << c.rating;
  }
}

TEST(CalculateSm2, SequenceOfPerfectReviews) {
  Sm2State s{2.5, 1, 0};
  const Sm2State expected[] = {{2.6, 1, 1}, {2.7, 6, 2}, {2.8, 16, 3}, {2.9, 45, 4}, {3.0, 130, 5}};
  for (const Sm2State& e : expected) {
    s = calculate_sm2(s.ease_factor, s.interval, s.repetitions, 10);
    EXPECT_EQ(s, e);
  }
}

TEST(CalculateSm2, EaseIsRoundedToFourDecimals) {
  Sm2State s = calculate_sm2(2.123456, 3, 0, 7);
  EXPECT_EQ(s.ease_factor, 2.0585);
}

}  // namespace
}  // namespace quillet::scheduler

// The forgetting curve, intervals, grades and the review step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "backend/memory/memory.h"

namespace quillet::memory {
namespace {

// A typed empty optional lets the case tables hold "no stability" beside plain numbers.
constexpr std::optional<double> kNone = std::nullopt;

// FACTOR is 19/81, so 1 + FACTOR is 100/81 and its inverse square root is 9/10. This ties
// stability to a meaning: the number of days after which recall is 90%.
TEST(MemoryConstants, FactorMakesRecallNinetyPercentAtStability) {
  EXPECT_EQ(FACTOR, 0.2345679012345679);
  EXPECT_DOUBLE_EQ(std::pow(1.0 + FACTOR, DECAY), 0.9);
}

TEST(Retrievability, Table) {
  struct Case {
    double elapsed;
    std::optional<double> stability;
    double expected;
    double tolerance;
  };
  // At 100 days and stability 10 the base is 1 + 0.234568 * 10 = 3.34568, whose inverse square
  // root is 0.54671. Negative elapsed time counts as 0, while a missing, zero, negative or NaN
  // stability gives recall 0. A tolerance of 0 demands the exact value.
  const Case cases[] = {
      {10, 10.0, 0.9, 1e-12}, {0, 10.0, 1.0, 0},
      {0, 0.01, 1.0, 0},      {0, 1e6, 1.0, 0},
      {-3, 10.0, 1.0, 0},     {100, 10.0, 0.54671, 5e-6},
      {5, kNone, 0.0, 0},     {5, 0.0, 0.0, 0},
      {5, -2.0, 0.0, 0},      {5, std::numeric_limits<double>::quiet_NaN(), 0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(retrievability(c.elapsed, c.stability), c.expected, c.tolerance)
        << "elapsed " << c.elapsed << " stability " << c.stability.value_or(-999);
  }
}

TEST(IntervalForRetention, Table) {
  struct Case {
    std::optional<double> stability;
    double target;
    int expected;
  };
  // The interval is the curve solved for time, rounded to whole days. For stability 10 and target
  // 0.8 that is 10 * (1 / 0.64 - 1) / 0.234568 = 23.98, so 24. The result stays between 1 and
  // MAX_INTERVAL, and an unusable stability gives 1.
  const Case cases[] = {
      {10.0, 0.9, 10},
      {10.0, 0.8, 24},
      {10.0, 0.99, 3},  // target clamped to 0.97
      {10.0, 0.5, 44},  // target clamped to 0.7
      {100.0, 0.8, 240},
      {200.0, 0.8, 365},  // cap
      {0.5, 0.9, 1},
      {kNone, 0.9, 1},
      {0.0, 0.9, 1},
      {-4.0, 0.8, 1},
      {std::numeric_limits<double>::infinity(), 0.9, MAX_INTERVAL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interval_for_retention(c.stability, c.target), c.expected)
        << "stability " << c.stability.value_or(-999) << " target " << c.target;
  }
}

// At target 0.9 the factor cancels and the exact answer is s. Checking each whole day catches a
// product that lands just under s and would lose a day if truncated.
TEST(IntervalForRetention, AtNinetyPercentTheIntervalIsTheStability) {
  for (int s = 1; s <= MAX_INTERVAL; ++s) {
    EXPECT_EQ(interval_for_retention(static_cast<double>(s), 0.9), s) << s;
  }
}

TEST(GradeFromRating, Bands) {
  // The bands start at 3, 6 and 9, and ratings are not rounded first: 2.99 is still grade 1 and
  // 8.99 still grade 3. Ratings outside 0 to 10 fall into the nearest end band.
  const std::pair<double, int> cases[] = {{0, 1}, {1, 1},  {2, 1},  {2.99, 1}, {3, 2},   {4, 2},
                                          {5, 2}, {6, 3},  {7, 3},  {8, 3},    {7.9, 3}, {8.99, 3},
                                          {9, 4}, {10, 4}, {-1, 1}, {12, 4},   {-0.5, 1}};
  for (auto [rating, grade] : cases) EXPECT_EQ(grade_from_rating(rating), grade) << "rating " << rating;
}

TEST(FirstReview, StateDependsOnTheGradeAlone) {
  // Difficulty drops by 1.2298 per grade, from 7.6214 down to 3.932. The grade 1 stability equals
  // the 0.5 floor.
  const MemoryState expected[] = {{7.6214, 0.5}, {6.3916, 1.4003}, {5.1618, 3.7145}, {3.932, 13.8206}};
  for (int g = 1; g <= 4; ++g) {
    EXPECT_NEAR(init_difficulty(g), expected[g - 1].difficulty, 1e-12) << g;
    EXPECT_EQ(init_stability(g), expected[g - 1].stability) << g;
    for (double elapsed : {0.0, 3.0, 400.0}) {
      for (double calib : {0.5, 1.0, 2.0}) {
        // A state counts only with both a difficulty and a positive stability. If either is
        // unusable the other is ignored, and elapsed time and calibration have no effect.
        for (auto [d, s] : {std::pair{std::optional<double>{}, std::optional<double>{}},
                            {std::optional<double>{5.0}, std::optional<double>{}},
                            {std::optional<double>{5.0}, std::optional<double>{0.0}},
                            {std::optional<double>{5.0}, std::optional<double>{-1.0}},
                            {std::optional<double>{}, std::optional<double>{10.0}}}) {
          MemoryState got = update_memory(d, s, elapsed, g, calib);
          EXPECT_NEAR(got.difficulty, expected[g - 1].difficulty, 1e-12) << g;
          EXPECT_EQ(got.stability, expected[g - 1].stability) << g;
        }
      }
    }
  }
}

TEST(NextDifficulty, StepsAndClamps) {
  struct Case {
    double d;
    int grade;
    double expected;
  };
  // One grade higher lowers the result by 0.8696775. Grade 3 is not neutral: it moves 5.1618 to
  // 5.1236762. The last two rows start at the ends of the scale and stay there.
  const Case cases[] = {
      {5.1618, 1, 6.8630312}, {5.1618, 2, 5.9933537}, {5.1618, 3, 5.1236762}, {5.1618, 4, 4.2539987}, {1, 4, 1.0},
      {10, 1, 10.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(next_difficulty(c.d, c.grade), c.expected, 1e-9) << c.d << " grade " << c.grade;
  }
  EXPECT_EQ(_clamp_d(0.2), 1.0);
  EXPECT_EQ(_clamp_d(11), 10.0);
  EXPECT_EQ(_clamp_d(4.5), 4.5);
}

TEST(UpdateMemory, EachGradeAtRecallNinetyPercent) {
  struct Case {
    int grade;
    double difficulty, stability;
  };
  // Elapsed time equals stability, so recall is 0.9 in each row. The recall grades order the
  // growth as 2, 3, 4, and the lapse cuts 10 days to about 2.56.
  const Case cases[] = {{3, 4.966892, 35.0839}, {2, 5.83657, 15.6991}, {4, 4.09721, 82.1287}, {1, 6.70625, 2.56038}};
  for (const Case& c : cases) {
    MemoryState got = update_memory(5.0, 10.0, 10.0, c.grade);
    EXPECT_NEAR(got.difficulty, c.difficulty, 1e-5) << "grade " << c.grade;
    EXPECT_NEAR(got.stability, c.stability, 1e-4) << "grade " << c.grade;
  }
}

// Growth depends on how much was forgotten, so at recall 1 the growth term is zero even for grade
// 4. The comparison is exact because nothing may be added.
TEST(UpdateMemory, ReviewAtFullRecallAddsNothing) {
  EXPECT_EQ(update_memory(5.0, 10.0, 0.0, 3).stability, 10.0);
  EXPECT_EQ(_stability_after_recall(5.0, 10.0, 1.0, 4), 10.0);
}

TEST(UpdateMemory, CalibrationActsOnlyThroughRecall) {
  // Doubled calibration at twice the elapsed days sees the same recall of 0.9; the new stability
  // still grows from the raw 10 days.
  MemoryState calibrated = update_memory(5.0, 10.0, 20.0, 3, 2.0);
  MemoryState plain = update_memory(5.0, 10.0, 10.0, 3, 1.0);
  EXPECT_NEAR(calibrated.stability, plain.stability, 1e-12);
  // Difficulty moves with the grade and not with recall, so it must match exactly, without a
  // tolerance.
  EXPECT_EQ(calibrated.difficulty, plain.difficulty);
  EXPECT_NEAR(calibrated.stability, 35.0839, 1e-4);
}

// The floor and the rule that a lapse cannot raise stability meet at 0.5, leaving one possible
// result whatever the difficulty or delay.
TEST(UpdateMemory, LapseAtTheFloorStaysThere) {
  EXPECT_EQ(update_memory(5.0, 0.5, 3.0, 1).stability, 0.5);
  EXPECT_EQ(update_memory(9.0, 0.5, 100.0, 1).stability, 0.5);
}

// The lapse moves difficulty from 5.0 to 6.70625. Passing the old 5.0 to the helpers pins the
// order: if difficulty were updated first, the stability would be computed from a different input
// and the exact comparison would fail.
TEST(UpdateMemory, LapseUsesTheDifficultyBeforeTheReview) {
  double r = retrievability(10.0, 10.0);
  EXPECT_EQ(update_memory(5.0, 10.0, 10.0, 1).stability, _stability_after_forget(5.0, 10.0, r));
  EXPECT_EQ(update_memory(5.0, 10.0, 10.0, 3).stability, _stability_after_recall(5.0, 10.0, r, 3));
}

}  // namespace
}  // namespace quillet::memory

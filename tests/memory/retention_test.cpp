// Retention targets, levels, the stored state of a topic, expected outcomes and calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "backend/memory/memory.h"
#include "common/rounding.h"

namespace quillet::memory {
namespace {

TEST(DesiredRetention, PriorityShiftsWithoutExam) {
  struct Case {
    double base;
    std::int64_t priority;
    double expected;
  };
  // The shifts for priorities 1 to 5 are +0.03, +0.015, 0, -0.02 and -0.04, and other priorities
  // shift nothing. The sum is then limited to 0.8 to 0.97: 0.95 + 0.03 = 0.98 becomes 0.97, and
  // 0.75 - 0.04 = 0.71 becomes 0.8.
  const Case cases[] = {{0.9, 1, 0.93}, {0.9, 2, 0.915}, {0.9, 3, 0.9},  {0.9, 4, 0.88},  {0.9, 5, 0.86},
                        {0.9, 7, 0.9},  {0.9, 0, 0.9},   {0.9, -2, 0.9}, {0.95, 1, 0.97},  // clamp above
                        {0.75, 5, 0.8}};                                                   // clamp below
  for (const Case& c : cases) {
    EXPECT_NEAR(desired_retention(c.base, c.priority), c.expected, 1e-12) << c.base << " p" << c.priority;
  }
}

TEST(DesiredRetention, ExamRamp) {
  struct Case {
    double base;
    std::int64_t priority;
    std::optional<std::int64_t> days;
    std::int64_t importance;
    double expected;
    double tolerance;
  };
  // Over the last 21 days the target climbs from its base towards 0.96, scaled by importance. With
  // 7 days left and importance 2 the rise is (0.96 - 0.9) * (14 / 21) * 0.85 = 0.034. Importance 3
  // uses the full rise, reaching 0.96 on the exam day, and importance 1 uses 0.6 of it.
  const Case cases[] = {
      {0.9, 3, 21, 2, 0.9, 1e-12},           {0.9, 3, 22, 2, 0.9, 1e-12},  // outside the ramp
      {0.9, 3, 14, 2, 0.917, 1e-12},         {0.9, 3, 7, 2, 0.934, 1e-12}, {0.9, 3, 1, 1, 0.93429, 5e-6},
      {0.9, 3, 0, 3, 0.96, 1e-12},           {0.9, 3, -1, 3, 0.9, 1e-12},  // exam already past
      {0.9, 3, 7, 9, 0.934, 1e-12},                                        // unknown importance: 0.85
      {0.95, 1, 0, 3, 0.97, 1e-12},  // 0.98 before the clamp; the ramp never lowers a target
      {0.9, 3, std::nullopt, 3, 0.9, 1e-12},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(desired_retention(c.base, c.priority, c.days, c.importance), c.expected, c.tolerance)
        << c.base << " p" << c.priority << " days " << c.days.value_or(-99) << " imp " << c.importance;
  }
}

TEST(LevelInfo, Table) {
  struct Case {
    std::optional<double> stability;
    std::optional<std::int64_t> repetitions;
    Level expected;
  };
  // Tiers begin at exactly 7, 21, 60 and 180 days, so values just below a boundary stay in the
  // lower tier. Missing or zero repetitions win over stability: 500 days with no repetitions is
  // still New. A missing or non-positive stability is New as well.
  const Case cases[] = {
      {6.99, 3, {1, "Learning"}},
      {0.5, 1, {1, "Learning"}},
      {7, 1, {2, "Developing"}},
      {20.99, 1, {2, "Developing"}},
      {21, 2, {3, "Established"}},
      {60, 2, {4, "Solid"}},
      {179.9, 2, {4, "Solid"}},
      {180, 5, {5, "Mastered"}},
      {1e9, 5, {5, "Mastered"}},
      {500, 0, {0, "New"}},
      {500, std::nullopt, {0, "New"}},
      {std::nullopt, 3, {0, "New"}},
      {0, 3, {0, "New"}},
      {-4, 3, {0, "New"}},
  };
  for (const Case& c : cases) {
    Level got = level_info(c.stability, c.repetitions);
    EXPECT_EQ(got.tier, c.expected.tier) << c.stability.value_or(-99) << " reps " << c.repetitions.value_or(-99);
    EXPECT_EQ(got.name, c.expected.name) << c.stability.value_or(-99);
  }
}

TEST(MigrateSm2, Table) {
  struct Case {
    Json ease, interval, reps;
    std::optional<MemoryState> expected;
  };
  // The interval becomes the stability, and difficulty falls as ease rises: the rows fit 11.9 -
  // 2.7 * ease, so ease 1.3 gives 8.39. An absent, zero or unusable ease counts as 2.5. An
  // unusable interval or repetition count yields no state, because there is no default for either.
  const Case cases[] = {
      {2.5, 6, 2, MemoryState{5.15, 6.0}},
      {nullptr, 6, 2, MemoryState{5.15, 6.0}},
      {0, 6, 2, MemoryState{5.15, 6.0}},
      {"2.5", "6", "2", MemoryState{5.15, 6.0}},  // numeric text
      {"oops", 6, 2, MemoryState{5.15, 6.0}},     // unusable ease counts as absent
      {1.3, 10, 3, MemoryState{8.39, 10.0}},
      {4.1, 10, 3, MemoryState{1.0, 10.0}},   // clamped
      {0.1, 10, 3, MemoryState{10.0, 10.0}},  // clamped
      {2.5, 0.2, 3, MemoryState{5.15, 0.5}},  // stability floor
      {2.5, 1, 0, std::nullopt},
      {2.5, 0, 4, std::nullopt},
      {2.5, nullptr, 4, std::nullopt},
      {2.5, 6, nullptr, std::nullopt},
      {2.5, "nan", 4, std::nullopt},
      {2.5, "inf", 4, std::nullopt},
      {2.5, Json::array(), 4, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = migrate_sm2(c.ease, c.interval, c.reps);
    std::string context = c.ease.dump() + " " + c.interval.dump() + " " + c.reps.dump();
    // Presence is asserted before any access. Once both sides agree, an empty result ends the row
    // and both can be dereferenced below.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << context;
    if (!got) continue;
    EXPECT_NEAR(got->difficulty, c.expected->difficulty, 1e-12) << context;
    EXPECT_EQ(got->stability, c.expected->stability) << context;
  }
}

TEST(StateOf, StoredStateWinsOverSm2Columns) {
  // Zero repetitions would make the migration return nothing, so a result can come only from the
  // stored pair.
  Json topic = {{"interval", 6}, {"repetitions", 0}, {"ease_factor", 2.5}, {"stability", 12.5}, {"difficulty", 4.2}};
  EXPECT_EQ(state_of(topic), (MemoryState{4.2, 12.5}));
  // Numeric text must be read as the same numbers.
  topic["stability"] = "12.5";
  topic["difficulty"] = "4.2";
  EXPECT_EQ(state_of(topic), (MemoryState{4.2, 12.5}));
}

TEST(StateOf, FallsBackToSm2Columns) {
  Json base = {{"interval", 6}, {"repetitions", 2}, {"ease_factor", 2.5}};
  struct Case {
    Json stability, difficulty;
  };
  // Zero, absent, negative or non-finite stored values are no usable state.
  const Case cases[] = {{0, 4.2},     {12.5, 0},     {nullptr, 4.2}, {12.5, nullptr},       {-3, 4.2},
                        {"nan", 4.2}, {12.5, "inf"}, {"abc", 4.2},   {12.5, Json::object()}};
  for (const Case& c : cases) {
    Json topic = base;
    topic["stability"] = c.stability;
    topic["difficulty"] = c.difficulty;
    auto got = state_of(topic);
    ASSERT_TRUE(got) << topic.dump();
    EXPECT_NEAR(got->difficulty, 5.15, 1e-12) << topic.dump();
    EXPECT_EQ(got->stability, 6.0) << topic.dump();
  }
}

TEST(StateOf, NewTopicHasNoState) {
  // Zero repetitions block the migration although the interval is usable. An empty object and a
  // JSON null must also give no state instead of throwing.
  EXPECT_FALSE(state_of(Json{
      {"interval", 1}, {"repetitions", 0}, {"ease_factor", 2.5}, {"stability", nullptr}, {"difficulty", nullptr}}));
  EXPECT_FALSE(state_of(Json::object()));
  EXPECT_FALSE(state_of(Json()));
}

TEST(StateOf, StoredDifficultyOutsideTheScaleIsClamped) {
  // A difficulty <= 0 from imported data would make the lapse formula divide by zero.
  const std::pair<double, double> cases[] = {{-2.0, 1.0}, {0.3, 1.0}, {14.0, 10.0}, {7.5, 7.5}};
  for (auto [stored, expected] : cases) {
    Json topic = {{"stability", 8.0}, {"difficulty", stored}};
    auto got = state_of(topic);
    ASSERT_TRUE(got) << stored;
    EXPECT_EQ(got->difficulty, expected) << stored;
    MemoryState lapse = update_memory(got->difficulty, got->stability, 30.0, 1);
    EXPECT_TRUE(std::isfinite(lapse.stability)) << stored;
  }
}

TEST(ExpectedOutcome, AtFullRecall) {
  Outcome o = expected_outcome(5.1618, 3.7145, 0);
  EXPECT_EQ(o.recall, 1.0);
  // With no time elapsed a recall adds nothing, while the forgotten branch is still worked out
  // although its probability is 0.
  EXPECT_EQ(o.stability_if_recalled, 3.7145);
  EXPECT_NEAR(o.stability_if_forgotten, 1.21036, 5e-6);
}

TEST(ExpectedOutcome, UsesGoodGradeAndFloors) {
  Outcome o = expected_outcome(5.0, 10.0, 10.0);
  EXPECT_NEAR(o.recall, 0.9, 1e-12);
  // The two branches are grade 3 and grade 1 reviews of the same state. Exact equality keeps the
  // forecast in step with what update_memory would store.
  EXPECT_EQ(o.stability_if_recalled, update_memory(5.0, 10.0, 10.0, 3).stability);
  EXPECT_EQ(o.stability_if_forgotten, update_memory(5.0, 10.0, 10.0, 1).stability);
  EXPECT_EQ(expected_outcome(9.0, 0.5, 50.0).stability_if_forgotten, 0.5);
  // Calibration scales the recall only.
  Outcome c = expected_outcome(5.0, 10.0, 20.0, 2.0);
  EXPECT_NEAR(c.recall, 0.9, 1e-12);
  EXPECT_NEAR(c.stability_if_recalled, o.stability_if_recalled, 1e-12);
}

TEST(ReviewGain, Table) {
  // Gain is the expected change in the logarithm of stability, weighted by recall. Here it is 0.9
  // * ln(35.0839 / 10) + 0.1 * ln(2.56038 / 10) = 1.12964 - 0.13624 = 0.9934.
  Gain g = review_gain(5, 10, 10);
  EXPECT_NEAR(g.gain, 0.99340, 5e-6);
  EXPECT_NEAR(g.recall, 0.9, 1e-12);
  // At recall 1 the lapse has no weight and a success leaves stability unchanged, so the gain is
  // exactly 0.
  Gain none = review_gain(5, 10, 0);
  EXPECT_EQ(none.gain, 0.0);
  EXPECT_EQ(none.recall, 1.0);
}

TEST(CalibrationStep, Table) {
  struct Case {
    std::optional<double> k;
    double predicted;
    bool recalled;
    double expected;
    double stored;  // rounded to 4 decimals
  };
  // The factor is multiplied by exp(0.05 * (outcome - predicted)), with outcome 1 or 0. A recall
  // predicted at 0.9 gives exp(0.005) = 1.0050125, and a lapse there gives exp(-0.045) =
  // 0.9559975, so surprises move it more. Results stay within 0.5 to 2, and a missing or zero
  // factor starts from 1.
  const Case cases[] = {
      {1.0, 0.9, true, 1.0050125, 1.005},
      {1.0, 0.9, false, 0.9559975, 0.956},
      {2.0, 0.1, true, 2.0, 2.0},
      {0.5, 1.0, false, 0.5, 0.5},
      {std::nullopt, 0.5, true, 1.0253151, 1.0253},
      {0.0, 0.5, true, 1.0253151, 1.0253},
      {1.0, 0.0, true, 1.0512711, 1.0513},
      {1.0, 1.0, false, 0.9512294, 0.9512},
  };
  for (const Case& c : cases) {
    double got = calibration_step(c.k, c.predicted, c.recalled);
    EXPECT_NEAR(got, c.expected, 5e-8) << c.k.value_or(-1) << " " << c.predicted << " " << c.recalled;
    EXPECT_EQ(round_to(got, 4), c.stored) << c.k.value_or(-1);
  }
}

TEST(CalibrationOf, NeverFails) {
  struct Case {
    Json settings;
    double expected;
  };
  // Usable numbers, including text with surrounding spaces, are limited to 0.5 to 2. Zero and
  // false count as absent and give 1.0, so 0 is not clamped to 0.5 the way 0.3 is. Settings that
  // are not an object also give 1.0.
  const Case cases[] = {
      {Json::object(), 1.0},
      {{{"memory_calibration", 3}}, 2.0},
      {{{"memory_calibration", 0.3}}, 0.5},
      {{{"memory_calibration", 0}}, 1.0},
      {{{"memory_calibration", nullptr}}, 1.0},
      {{{"memory_calibration", false}}, 1.0},
      {{{"memory_calibration", ""}}, 1.0},
      {{{"memory_calibration", "fast"}}, 1.0},
      {{{"memory_calibration", "1.2"}}, 1.2},
      {{{"memory_calibration", " 1.2 "}}, 1.2},
      {{{"memory_calibration", "nan"}}, 1.0},
      {{{"memory_calibration", Json::array({1.5})}}, 1.0},
      {{{"memory_calibration", Json::object({{"k", 1.5}})}}, 1.0},
      {{{"memory_calibration", 1.37}}, 1.37},
      {Json(), 1.0},
      {Json::array(), 1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(calibration_of(c.settings), c.expected) << c.settings.dump();
}

}  // namespace
}  // namespace quillet::memory

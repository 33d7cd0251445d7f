// Properties of the model over many inputs: monotone recall, the direction of a review, and
// finite results whatever a stored topic holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "backend/memory/memory.h"

namespace quillet::memory {
namespace {

// The fixed seed makes a failing sample repeat from run to run. Stabilities start at 0.01, far
// below what a review leaves behind, so recall has to stay above 0 even when elapsed time is many
// times the stability.
TEST(MemoryProperties, RecallFallsWithTimeAndRisesWithStability) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> days(0.0, 1000.0), stab(0.01, 5000.0);
  for (int i = 0; i < 5000; ++i) {
    // The extra 0.01 keeps the later time strictly later, even when the drawn step is 0.
    double t = days(rng), s = stab(rng), dt = days(rng) + 0.01, ds = stab(rng);
    double r = retrievability(t, s);
    EXPECT_GT(r, 0.0);
    EXPECT_LE(r, 1.0);
    EXPECT_LE(retrievability(t + dt, s), r) << t << " " << s;
    EXPECT_GE(retrievability(t, s + ds), r) << t << " " << s;
    // Ties are legal here: intervals are whole days capped at MAX_INTERVAL, so two large
    // stabilities give the same answer.
    EXPECT_GE(interval_for_retention(s + ds, 0.9), interval_for_retention(s, 0.9)) << s;
  }
}

TEST(MemoryProperties, SuccessNeverLowersStabilityAndLapseNeverRaisesIt) {
  std::mt19937_64 rng(11);
  // Stability starts at 0.5, the floor a lapse is raised to; a lower start would break the bound
  // that a lapse never raises it. Negative days count as no time elapsed, where a success leaves
  // stability unchanged, hence the non-strict comparison.
  std::uniform_real_distribution<double> diff(1.0, 10.0), stab(0.5, 3000.0), days(-5.0, 2000.0), calib(0.5, 2.0);
  for (int i = 0; i < 20000; ++i) {
    double d = diff(rng), s = stab(rng), t = days(rng), k = calib(rng);
    // Grades 2 to 4 are recalls and grade 1 is a lapse, so the two groups have opposite bounds.
    for (int g = 2; g <= 4; ++g) {
      MemoryState next = update_memory(d, s, t, g, k);
      EXPECT_GE(next.stability, s) << d << " " << s << " " << t << " g" << g;
      EXPECT_GE(next.difficulty, 1.0);
      EXPECT_LE(next.difficulty, 10.0);
    }
    MemoryState lapse = update_memory(d, s, t, 1, k);
    EXPECT_LE(lapse.stability, s) << d << " " << s << " " << t;
    EXPECT_GE(lapse.stability, MIN_STABILITY);
    EXPECT_GE(lapse.difficulty, d - 1e-12);  // a lapse never makes a topic easier
  }
}

// Values a stored topic column may hold after an import or a hand edit.
std::vector<Json> odd_values() {
  // The list mixes JSON types, numeric and non-numeric text, and magnitudes near the limits of a
  // double, where one multiplication can overflow. The text "1e999" is itself beyond the range of
  // a double.
  return {nullptr,
          0,
          0.0,
          -1,
          -1e300,
          1e-300,
          1e300,
          1.7976931348623157e308,
          5,
          2.5,
          0.3,
          11,
          1e9,
          "nan",
          "NaN",
          "-nan",
          "inf",
          "-inf",
          "1e999",
          "",
          "  ",
          "abc",
          "3.5",
          " 7 ",
          true,
          false,
          Json::array(),
          Json::object(),
          std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()};
}

TEST(MemoryProperties, NoStoredTopicYieldsANonFiniteReview) {
  const std::vector<Json> values = odd_values();
  const double elapsed[] = {-10,
                            0,
                            0.5,
                            3,
                            365,
                            1e6,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(3);
  // Each call advances the shared generator, so the columns of a topic are drawn independently and
  // good values meet bad ones.
  auto pick = [&] { return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)]; };
  for (int i = 0; i < 30000; ++i) {
    Json topic = {{"stability", pick()},
                  {"difficulty", pick()},
                  {"ease_factor", pick()},
                  {"interval", pick()},
                  {"repetitions", pick()}};
    Json settings = {{"memory_calibration", pick()}};
    double k = calibration_of(settings);
    ASSERT_TRUE(std::isfinite(k)) << settings.dump();
    // An empty state is passed on as two empty optionals, which makes update_memory treat the
    // topic as a first review.
    auto state = state_of(topic);
    std::optional<double> d = state ? std::optional(state->difficulty) : std::nullopt;
    std::optional<double> s = state ? std::optional(state->stability) : std::nullopt;
    // Nine elapsed values and four grades share no factor, so 36 consecutive iterations cover
    // every pairing. For example, i = 8 gives NaN with grade 1.
    double t = elapsed[i % std::size(elapsed)];
    int grade = 1 + i % 4;
    MemoryState next = update_memory(d, s, t, grade, k);
    ASSERT_TRUE(std::isfinite(next.difficulty) && std::isfinite(next.stability))
        << topic.dump() << " elapsed " << t << " grade " << grade << " k " << k;
    // Gain needs a previous state. Its recall then feeds calibration_step, so a non-finite recall
    // would spread into the stored calibration.
    if (state) {
      Gain g = review_gain(state->difficulty, state->stability, t, k);
      ASSERT_TRUE(std::isfinite(g.gain) && std::isfinite(g.recall)) << topic.dump() << " elapsed " << t;
      ASSERT_TRUE(std::isfinite(calibration_step(k, g.recall, grade >= 2)));
    }
  }
}

}  // namespace
}  // namespace quillet::memory

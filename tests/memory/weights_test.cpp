// The weights in force: which stored values are weights the model can use, and the review step
// under weights other than the defaults, against values worked out by hand.
#include <gtest/gtest.h>

#include "backend/memory/memory.h"
#include "backend/memory/weights.h"

namespace quillet::memory {
namespace {

Json as_json(const Weights& w) { return Json(std::vector<double>(w.begin(), w.end())); }

TEST(Weights, StoredValuesTheModelCanUse) {
  Weights high = W;
  high[4] = 10.5;  // initial difficulty beyond its range
  Weights fitted = W;
  fitted[8] = 2.0;
  Json short_list = as_json(W);
  short_list.erase(16);
  Json with_text = as_json(W);
  with_text[3] = "13.8";
  struct Case {
    Json value;
    std::optional<Weights> expected;
  } cases[] = {
      {as_json(W), W},
      {as_json(fitted), fitted},
      {as_json(high), std::nullopt},
      {short_list, std::nullopt},
      {with_text, std::nullopt},
      {nullptr, std::nullopt},
      {"[0.4872]", std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_weights(c.value), c.expected) << c.value;
    EXPECT_EQ(weights_of(Json{{"memory_weights", c.value}}), c.expected.value_or(W)) << c.value;
  }
  EXPECT_EQ(weights_of(Json::object()), W);
  EXPECT_EQ(weights_of(Json(nullptr)), W);
}

TEST(Weights, ReviewStepUnderOtherWeights) {
  Weights w = W;
  w[2] = 5.0;   // first stability of a Good review
  w[8] = 2.0;   // growth after a recall
  w[11] = 3.0;  // scale of a lapse
  struct Case {
    std::optional<double> d, s;
    double elapsed;
    int grade;
    double d_expected, s_expected;
  } cases[] = {
      {std::nullopt, std::nullopt, 0.0, 3, 5.1618, 5.0},  // first review: D = w4, S = w2
      {5.0, 10.0, 10.0, 3, 4.966892, 45.688409694},       // recall 0.9, growth scaled by e^2
      {5.0, 10.0, 10.0, 1, 6.70625, 3.645192207},         // a lapse, scaled by 3.0
  };
  for (const Case& c : cases) {
    const MemoryState m = update_memory(c.d, c.s, c.elapsed, c.grade, 1.0, w);
    EXPECT_NEAR(m.difficulty, c.d_expected, 1e-5) << c.grade;
    EXPECT_NEAR(m.stability, c.s_expected, 1e-6) << c.grade;
  }
  EXPECT_EQ(update_memory(5.0, 10.0, 10.0, 3, 1.0, W), update_memory(5.0, 10.0, 10.0, 3)) << "the defaults are W";
}

}  // namespace
}  // namespace quillet::memory

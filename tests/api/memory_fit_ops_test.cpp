// fit_memory_model on stored history: the refusal below the minimum, and a fit that replays the
// same reviews the recall figures replay.
#include <gtest/gtest.h>

#include <random>

#include "backend/memory/fit.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using MemoryFitTest = StudyTest;

// `topics` topics, each completed `per_topic` times, every few days, with ratings drawn by seed.
void store_history(int topics, int per_topic, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> rating(0, 10), gap(1, 9);
  for (int t = 0; t < topics; ++t) {
    const std::string topic = quillet::testing::store_topic("t" + std::to_string(t), Json::object(), 3, "Math");
    int offset = -300 + t % 17;
    for (int i = 0; i < per_topic; ++i, offset += gap(rng)) {
      const std::string id = new_uuid4();
      db::add_session(quillet::testing::session_record(id, topic, day(offset), "auto", "completed"));
      db::update_session(
          id, {{"completed_date", day(offset) + "T1" + std::to_string(t % 10) + ":00:00"}, {"rating", rating(rng)}});
    }
  }
}

TEST_F(MemoryFitTest, RefusedBelowTheMinimumWithTheCountSoFar) {
  struct Case {
    int topics, per_topic;
    int predicted;  // every review of a topic but its first
  } cases[] = {{0, 0, 0}, {3, 1, 0}, {10, 5, 40}, {57, 8, 399}};
  for (const Case& c : cases) {
    db::clear_all_data();
    store_history(c.topics, c.per_topic, 1);
    const Json r = api_.call("fit_memory_model");
    EXPECT_EQ(r, (Json{{"success", false},
                       {"error", "needs at least 400 reviews (" + std::to_string(c.predicted) + " so far)"}}))
        << c.topics << " x " << c.per_topic;
  }
}

TEST_F(MemoryFitTest, FitsTheReviewsTheRecallFiguresReplay) {
  store_history(50, 12, 2);
  const Json bands = api_.call("get_recall_bands");
  const Json r = api_.call("fit_memory_model");
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(r["reviews"], bands["reviews"]);
  EXPECT_EQ(r["reviews"], 50 * 11);
  memory::Weights w{};
  ASSERT_EQ(r["weights"].size(), w.size());
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = r["weights"][i].get<double>();
  EXPECT_TRUE(memory::weights_in_range(w)) << r["weights"].dump();
  for (const char* key : {"log_loss_default", "log_loss_fitted", "rmse_bins_default", "rmse_bins_fitted"}) {
    EXPECT_TRUE(r[key].is_number()) << key;
    EXPECT_GT(r[key].get<double>(), 0.0) << key;
  }
  EXPECT_TRUE(r["recommended"].is_boolean());
  EXPECT_EQ(api_.call("fit_memory_model"), r) << "the same history fits the same weights";
}

}  // namespace
}  // namespace quillet::api::testing

// fit_memory_model on stored history: the refusal below the minimum, and a fit that replays the
// same reviews the recall figures replay.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "backend/memory/fit.h"
#include "backend/memory/weights.h"
#include "common/errors.h"
#include "common/rounding.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using MemoryFitTest = StudyTest;

// `topics` topics, each completed `per_topic` times, every few days, with ratings drawn by seed.
void store_history(int topics, int per_topic, unsigned seed) {
  // One generator supplies both ratings and gaps, so the seed fixes the whole history apart from
  // the session ids.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> rating(0, 10), gap(1, 9);
  for (int t = 0; t < topics; ++t) {
    const std::string topic = quillet::testing::store_topic("t" + std::to_string(t), Json::object(), 3, "Math");
    // Topics start on 17 different days, from 300 to 284 days before today. With gaps of at most 9
    // days, 12 reviews end no later than day -185, so these histories stay in the past.
    int offset = -300 + t % 17;
    for (int i = 0; i < per_topic; ++i, offset += gap(rng)) {
      const std::string id = new_uuid4();
      // The session is written straight to the store as completed, without going through
      // complete_session. The completion time and the rating are added by the update that follows,
      // with an hour from 10 to 19 that depends on the topic.
      test_store().add_session(quillet::testing::session_record(id, topic, day(offset), "auto", "completed"));
      test_store().update_session(
          id, {{"completed_date", day(offset) + "T1" + std::to_string(t % 10) + ":00:00"}, {"rating", rating(rng)}});
    }
  }
}

TEST_F(MemoryFitTest, RefusedBelowTheMinimumWithTheCountSoFar) {
  struct Case {
    // The expected count is topics * (per_topic - 1): 10 topics of 5 reviews give 40, and 57 of 8
    // give 399, one short of the minimum. Three topics reviewed once give 0.
    int topics, per_topic;
    int predicted;  // every review of a topic but its first
  } cases[] = {{0, 0, 0}, {3, 1, 0}, {10, 5, 40}, {57, 8, 399}};
  for (const Case& c : cases) {
    // Without this the history of one case would add to the count of the next.
    test_store().clear_all_data();
    store_history(c.topics, c.per_topic, 1);
    const Json r = api_.call("fit_memory_model");
    EXPECT_EQ(r, (Json{{"success", false},
                       {"error", "needs at least 400 reviews (" + std::to_string(c.predicted) + " so far)"}}))
        << c.topics << " x " << c.per_topic;
  }
}

TEST_F(MemoryFitTest, FitsTheReviewsTheRecallFiguresReplay) {
  // 50 topics of 12 reviews give 600 reviews, of which 50 * 11 = 550 count, comfortably above the
  // minimum of 400.
  store_history(50, 12, 2);
  const Json bands = api_.call("get_recall_bands");
  const Json r = api_.call("fit_memory_model");
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(r["reviews"], bands["reviews"]);
  EXPECT_EQ(r["reviews"], 50 * 11);
  memory::Weights w{};
  // A fatal check, because the loop below indexes the returned weights by the size of w.
  ASSERT_EQ(r["weights"].size(), w.size());
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = r["weights"][i].get<double>();
  EXPECT_TRUE(memory::weights_in_range(w)) << r["weights"].dump();
  for (const char* key : {"log_loss_default", "log_loss_fitted", "rmse_bins_default", "rmse_bins_fitted"}) {
    EXPECT_TRUE(r[key].is_number()) << key;
    EXPECT_GT(r[key].get<double>(), 0.0) << key;
  }
  EXPECT_TRUE(r["recommended"].is_boolean());
  // The whole answer is compared, so the fit must not depend on anything that changes from one
  // call to the next.
  EXPECT_EQ(api_.call("fit_memory_model"), r) << "the same history fits the same weights";
}

// Planned days of every topic, by topic name, without the sessions' ids (a rebuild makes new ones).
std::map<std::string, std::vector<std::string>> plan_days() {
  // Days are listed in the order the store returns the sessions. The test below relies on that
  // order when it takes front() as the next review and [1] as the one after it.
  std::map<std::string, std::vector<std::string>> out;
  for (const Json& s : test_store().get_all_sessions())
    if (s["status"] == "scheduled") out[s["topic_name"]].push_back(s["scheduled_date"]);
  return out;
}

TEST_F(MemoryFitTest, FittedWeightsPlanUntilTheDefaultsAreBack) {
  for (int i = 0; i < 6; ++i) add_reviewed("r" + std::to_string(i), 2.0 + i, 1 + i % 3);
  ASSERT_EQ(call("recalculate_schedule")["success"], true);
  // This plan is the baseline twice: for the stronger weights, and at the end for the return to
  // the defaults.
  const auto with_defaults = plan_days();

  // Weights under which a review makes memory far more stable: the second review of each topic
  // moves out.
  memory::Weights strong = memory::W;
  strong[8] = 3.0;
  strong[10] = 2.5;
  Json stored = Json(std::vector<double>(strong.begin(), strong.end()));
  // No rebuild is asked for between this call and the next reading of the plan, so storing new
  // weights has to replan by itself.
  ASSERT_EQ(call("update_settings", Json{{"memory_weights", stored}})["success"], true);
  const auto with_strong = plan_days();
  ASSERT_EQ(with_strong.size(), with_defaults.size());
  int later = 0;
  for (const auto& [topic, days] : with_strong) {
    // Equal lengths are required before comparing, since the check on days[1] also reads the
    // second day of the default plan.
    ASSERT_EQ(days.size(), with_defaults.at(topic).size()) << topic;
    EXPECT_EQ(days.front(), with_defaults.at(topic).front()) << topic << ": the next review follows the stored state";
    // The dates are ISO text, year first, so comparing the strings compares the days.
    if (days.size() > 1 && days[1] > with_defaults.at(topic)[1]) ++later;
  }
  EXPECT_GT(later, 0) << "the projected reviews use the weights in force";

  // A completed review steps the memory with them too.
  const std::string t = add_reviewed("step", 10.0, 10);
  const std::string id = add_session(t, TODAY, "extra");
  const Json done = call("complete_session", id, 7);
  ASSERT_EQ(done["success"], true) << done.dump();
  // The expected stability is worked out with the strong weights and rounded to 4 decimals like
  // the stored one, which leaves the tolerance to cover floating-point noise only.
  EXPECT_NEAR(test_store().get_topic(t)["stability"].get<double>(),
              round_to(memory::update_memory(5.0, 10.0, 10.0, 3, 1.0, strong).stability, 4), 1e-9);

  // The extra topic has to go first, or its sessions would show up in the plan and it could not
  // equal the baseline.
  test_store().delete_topic(t);
  EXPECT_EQ(call("use_fitted_memory_model", false), (Json{{"success", true}, {"memory_weights", nullptr}}));
  EXPECT_EQ(plan_days(), with_defaults);
}

TEST_F(MemoryFitTest, UsingTheFitStoresTheWeightsItFinds) {
  EXPECT_EQ(call("use_fitted_memory_model", true)["success"], false) << "no history";
  // A refused fit must leave the settings untouched, with no key at all instead of an empty value.
  EXPECT_FALSE(test_store().get_settings().contains("memory_weights"));
  store_history(50, 12, 3);
  // The fit is run separately beforehand, so the weights that get stored can be compared with an
  // independent answer on the same history.
  const Json fit = api_.call("fit_memory_model");
  const Json used = call("use_fitted_memory_model", true);
  ASSERT_EQ(used["success"], true) << used.dump();
  EXPECT_EQ(used["memory_weights"], fit["weights"]);
  EXPECT_EQ(test_store().get_settings()["memory_weights"], fit["weights"]);
}

TEST_F(MemoryFitTest, WeightsTheModelCannotUseAreRefused) {
  Json too_big = Json(std::vector<double>(memory::W.begin(), memory::W.end()));
  too_big[16] = 40.0;
  // Three ways to be unusable: not a list, a list of the wrong length, and a full list in which
  // one weight is out of range.
  for (const Json& bad : {Json("defaults"), Json::array({1, 2, 3}), too_big}) {
    EXPECT_THROW(call("update_settings", Json{{"memory_weights", bad}}), Failure) << bad;
    // Checked after each attempt, so a value that was stored before being refused would show.
    EXPECT_FALSE(test_store().get_settings().contains("memory_weights")) << bad;
  }
}

}  // namespace
}  // namespace quillet::api::testing

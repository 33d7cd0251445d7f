// Fitting the weights to a history: histories drawn from known weights, the held-out judgement
// and what counts as a history the fit may be recommended for.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <vector>

#include "backend/memory/fit.h"
#include "backend/memory/history.h"

namespace quillet::memory {
namespace {

// A student whose memory follows `truth`: each topic starts on a day of the first quarter, is
// reviewed when its recall falls to a target between 0.75 and 0.95 (a day or two early or late),
// recalled with the probability the true model gives, and rated Hard, Good or Easy when recalled.
std::vector<Review> simulate(const Weights& truth, std::uint32_t topics, unsigned seed, std::int64_t days = 365) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Dated {
    Review review;
    std::uint32_t order;
  };
  std::vector<Dated> all;
  auto grade_when_recalled = [&] {
    const double x = unit(rng);
    return x < 0.15 ? 2 : x < 0.85 ? 3 : 4;
  };
  for (std::uint32_t t = 0; t < topics; ++t) {
    std::int64_t day = static_cast<std::int64_t>(unit(rng) * 90.0);
    int grade = unit(rng) < 0.2 ? 1 : grade_when_recalled();
    MemoryState s = update_memory(std::nullopt, std::nullopt, 0.0, grade, 1.0, truth);
    all.push_back({{t, day, grade}, static_cast<std::uint32_t>(all.size())});
    while (true) {
      const double target = 0.75 + 0.2 * unit(rng);
      const double planned = static_cast<double>(interval_for_retention(s.stability, target));
      const auto gap = std::max<std::int64_t>(1, static_cast<std::int64_t>(planned * (0.7 + 0.6 * unit(rng))));
      if (day + gap > days) break;
      day += gap;
      const bool recalled = unit(rng) < retrievability(static_cast<double>(gap), s.stability);
      grade = recalled ? grade_when_recalled() : 1;
      s = update_memory(s.difficulty, s.stability, static_cast<double>(gap), grade, 1.0, truth);
      all.push_back({{t, day, grade}, static_cast<std::uint32_t>(all.size())});
    }
  }
  std::stable_sort(all.begin(), all.end(), [](const Dated& a, const Dated& b) { return a.review.day < b.review.day; });
  std::vector<Review> out;
  for (const Dated& d : all) out.push_back(d.review);
  return out;
}

// Weights of a student who forgets faster at first and gains stability more slowly than the
// defaults assume; every weight inside the fit's range.
constexpr Weights SLOW_LEARNER = {0.2,  0.6, 1.5, 5.0, 6.0,  1.0, 1.2, 0.05, 1.1,
                                  0.25, 1.3, 1.5, 0.1, 0.45, 1.2, 0.4, 2.0};

Scores held_out(const std::vector<Review>& reviews, const Weights& w, std::size_t from) {
  return score(replay(reviews, w), from, reviews.size());
}

TEST(FitWeights, RecoversTheTruthOnHeldOutReviews) {
  ASSERT_TRUE(weights_in_range(SLOW_LEARNER));
  struct Case {
    std::uint32_t topics;
    unsigned seed;
  } cases[] = {{120, 1}, {250, 2}, {500, 3}};
  for (const Case& c : cases) {
    const std::vector<Review> reviews = simulate(SLOW_LEARNER, c.topics, c.seed);
    const std::size_t n = count_predictions(reviews);
    ASSERT_GE(n, 1000u) << c.topics;
    ASSERT_LE(n, 6000u) << c.topics;
    const FitResult fit = fit_weights(reviews);
    const Scores truth = held_out(reviews, SLOW_LEARNER, fit.held_out_from);
    EXPECT_TRUE(weights_in_range(fit.weights));
    EXPECT_EQ(fit.reviews, n);
    EXPECT_EQ(fit.held_out_default.predictions, truth.predictions);
    EXPECT_LE(fit.held_out_fitted.log_loss, truth.log_loss * 1.02) << "seed " << c.seed << ", " << n << " reviews";
    EXPECT_LT(fit.held_out_fitted.log_loss, fit.held_out_default.log_loss) << "seed " << c.seed;
    std::cout << "[ figures  ] seed " << c.seed << ", " << n << " reviews: held-out log loss truth " << truth.log_loss
              << ", default " << fit.held_out_default.log_loss << ", fitted " << fit.held_out_fitted.log_loss << "\n";
    EXPECT_NEAR(fit.held_out_fitted.log_loss, held_out(reviews, fit.weights, fit.held_out_from).log_loss, 1e-12)
        << "the answer judges the weights it hands out";
  }
}

TEST(FitWeights, NotRecommendedForAStudentTheDefaultsDescribe) {
  for (unsigned seed : {11u, 12u}) {
    const std::vector<Review> reviews = simulate(W, 300, seed);
    const FitResult fit = fit_weights(reviews);
    EXPECT_FALSE(fit.recommended) << "seed " << seed << ": default " << fit.held_out_default.log_loss << ", fitted "
                                  << fit.held_out_fitted.log_loss;
  }
}

TEST(FitWeights, HeldOutPartIsTheNewestFifthOfThePredictions) {
  const std::vector<Review> reviews = simulate(SLOW_LEARNER, 150, 5);
  const std::vector<Prediction> predictions = replay(reviews);
  const FitResult fit = fit_weights(reviews);
  const auto held = std::count_if(predictions.begin(), predictions.end(),
                                  [&](const Prediction& p) { return p.review >= fit.held_out_from; });
  EXPECT_EQ(static_cast<std::size_t>(held), predictions.size() - predictions.size() * 4 / 5);
  EXPECT_EQ(fit.held_out_default.predictions, static_cast<std::size_t>(held));
}

TEST(FitWeights, TooFewReviewsAreRefused) {
  std::vector<Review> reviews = simulate(W, 400, 7);
  while (count_predictions(reviews) >= FIT_MIN_REVIEWS) reviews.pop_back();
  EXPECT_THROW(fit_weights(reviews), std::invalid_argument);
}

TEST(Scores, LogLossAndBinnedErrorByHand) {
  // Two predictions in the 0.9-0.95 band (one recalled) and one at 0.5 (recalled).
  const std::vector<Prediction> p = {{0, 0.9, true}, {1, 0.9, false}, {2, 0.5, true}};
  const Scores s = score(p, 0, 3);
  EXPECT_EQ(s.predictions, 3u);
  EXPECT_NEAR(s.log_loss, -(std::log(0.9) + std::log(0.1) + std::log(0.5)) / 3.0, 1e-12);
  // Band 0.9: predicted 0.9, actual 0.5; band 0.5: predicted 0.5, actual 1.0.
  EXPECT_NEAR(s.rmse_bins, std::sqrt((2 * 0.4 * 0.4 + 1 * 0.5 * 0.5) / 3.0), 1e-12);
  EXPECT_EQ(score(p, 1, 2).predictions, 1u);
}

TEST(Replay, PredictsEveryReviewButATopicsFirst) {
  // Topic 0 on days 0, 10 and 10 again; topic 1 on day 3.
  const std::vector<Review> reviews = {{0, 0, 3}, {1, 3, 3}, {0, 10, 3}, {0, 10, 1}};
  const std::vector<Prediction> p = replay(reviews);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].review, 2u);
  EXPECT_NEAR(p[0].recall, retrievability(10.0, init_stability(3)), 1e-12);
  EXPECT_EQ(p[1].review, 3u);
  EXPECT_FALSE(p[1].recalled);
  EXPECT_NEAR(p[1].recall, 1.0, 1e-12) << "the same day: nothing elapsed";
}

}  // namespace
}  // namespace quillet::memory

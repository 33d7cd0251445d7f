#pragma once
// Fitting the model's weights to one student's own reviews.
//
// The history is split in time: the predictions of the oldest 80% of the reviews train the
// weights, the newest 20% are held out and judge them. The fit minimises the log loss of the
// predicted recall (the replay of history.h, calibration factor included) inside bounds that
// keep every weight where the model's formulas stay meaningful, starting from the defaults W.
//
// Pure computation, safe from any thread; a fit of a few thousand reviews takes about a second.
#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

#include "backend/memory/history.h"
#include "backend/memory/memory.h"
#include "backend/memory/weights.h"

namespace quillet::memory {

inline constexpr std::size_t FIT_MIN_REVIEWS = 400;  // predicted reviews a fit needs
inline constexpr double FIT_HELD_OUT_SHARE = 0.2;
inline constexpr double FIT_MIN_GAIN = 0.02;  // held-out log loss the fit must save to be recommended

struct BandScore {
  std::size_t reviews = 0;
  double predicted = 0.0;  // mean predicted recall of the band's reviews (0 when empty)
  double actual = 0.0;     // share of them recalled (0 when empty)
};
struct Scores {
  // One entry per band of RECALL_BAND_EDGES.
  std::array<BandScore, std::size(RECALL_BAND_EDGES) - 1> bands{};
  double log_loss = 0.0;   // mean over the predictions
  double rmse_bins = 0.0;  // predicted against actual recall in bins of predicted recall, weighted by count
  std::size_t predictions = 0;
};
// The scores of the predictions whose review index lies in [first_review, last_review).
Scores score(const std::vector<Prediction>& predictions, std::size_t first_review, std::size_t last_review);

struct FitResult {
  std::size_t reviews = 0;        // predicted reviews in the history
  std::size_t held_out_from = 0;  // first review index of the held-out part
  Scores held_out_default, held_out_fitted;
  Weights weights{};
  bool recommended = false;
};

// REQUIRES: at least FIT_MIN_REVIEWS predictions in `reviews` (count_predictions).
FitResult fit_weights(const std::vector<Review>& reviews);
std::size_t count_predictions(const std::vector<Review>& reviews);

}  // namespace quillet::memory

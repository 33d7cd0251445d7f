#pragma once
// A student's completed reviews replayed through the memory model, in the order they were done,
// as the reviews themselves were applied: each topic's state from its first review on (stored
// to 4 decimals), and the calibration factor from 1.0, stepped after every review that had a
// prediction. A topic's first review has no prediction. "Recalled" is grade Hard or better.
//
// Pure computation, safe from any thread.
#include <cstdint>
#include <vector>

#include "backend/memory/memory.h"

namespace quillet::memory {

// Edges of the bands of predicted recall in which predictions are compared with outcomes; the
// last band holds 0.95 up to 1.0.
inline constexpr double RECALL_BAND_EDGES[] = {0.0, 0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95, 1.0};

struct Review {
  std::uint32_t topic;  // any index that tells the topics apart
  std::int64_t day;     // day number of the review (days_since_epoch or any other steady count)
  int grade;            // 1-4
};

struct Prediction {
  std::size_t review;  // index into the replayed reviews
  double recall;       // predicted before the review, with the factor of its moment
  bool recalled;
};

// The predictions of `reviews` (in that order) under weights `w`.
std::vector<Prediction> replay(const std::vector<Review>& reviews, const Weights& w = W);

}  // namespace quillet::memory

// Replay of a review history; see history.h.
#include "backend/memory/history.h"

#include <algorithm>
#include <optional>

#include "common/rounding.h"

namespace quillet::memory {

std::vector<Prediction> replay(const std::vector<Review>& reviews, const Weights& w) {
  struct Topic {
    bool seen = false;
    std::optional<double> d, s;
    std::int64_t last = 0;
  };
  std::uint32_t topics = 0;
  // States are indexed by topic directly, so memory grows with the largest index, not the number
  // of topics.
  for (const Review& r : reviews) topics = std::max(topics, r.topic + 1);
  std::vector<Topic> state(topics);
  std::vector<Prediction> out;
  out.reserve(reviews.size());
  double k = 1.0;
  for (std::size_t i = 0; i < reviews.size(); ++i) {
    const Review& r = reviews[i];
    Topic& t = state[r.topic];
    const bool first = !t.seen;
    // A day earlier than the topic's last one counts as zero days elapsed.
    const double elapsed = first ? 0.0 : static_cast<double>(std::max<std::int64_t>(0, r.day - t.last));
    const MemoryState next = update_memory(t.d, t.s, elapsed, r.grade, k, w);
    if (!first && t.s) {
      // Stability 4 with k 0.5 gives recall 0.9 after 2 days.
      const double predicted = retrievability(elapsed, *t.s * k);
      out.push_back({i, predicted, r.grade >= 2});
      // One k serves all topics; it changes only after update_memory and the prediction have used
      // the old value.
      k = round_to(calibration_step(k, predicted, r.grade >= 2), 4);
    }
    t.seen = true;
    t.d = round_to(next.difficulty, 4);
    t.s = round_to(next.stability, 4);
    t.last = r.day;
  }
  return out;
}

}  // namespace quillet::memory

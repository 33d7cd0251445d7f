/*
 * Halves the 0-10 rating to a grade of at most 5, then either resets the run (grade below 3) or
 * lengthens the interval and adjusts the ease.
 */
#include "backend/scheduler/sm2.h"

#include <algorithm>
#include <limits>

#include "common/convert.h"
#include "common/rounding.h"

namespace quillet::scheduler {

Sm2State calculate_sm2(double ease_factor, std::int64_t interval, std::int64_t repetitions, double rating) {
  double q = std::min(5.0, rating / 2.0);
  if (q < 3.0) {
    // Rating 4 gives q = 2, so 0.25 comes off: ease 2.5 becomes 2.25.
    double ease = std::max(1.3, ease_factor - (0.2 + (3.0 - q) * 0.05));
    return {round_to(ease, 4), 1, 0};
  }
  std::int64_t next_interval = 1;
  if (repetitions == 1) {
    next_interval = 6;
  } else if (repetitions != 0) {
    // Uses the ease passed in, not the one computed below: 6 days at 2.5 give 15.
    double grown = std::max(1.0, round_half_even(static_cast<double>(interval) * ease_factor));
    // Saturate instead of overflowing the whole-number conversion on absurd stored values.
    constexpr double limit = 9.2e18;
    next_interval = grown < limit ? static_cast<std::int64_t>(grown) : std::numeric_limits<std::int64_t>::max();
  }
  // The change is +0.1 at q = 5, 0 at q = 4 and -0.14 at q = 3.
  double ease = std::max(1.3, ease_factor + (0.1 - (5.0 - q) * (0.08 + (5.0 - q) * 0.02)));
  return {round_to(ease, 4), next_interval, saturating_add(repetitions, 1)};
}

}  // namespace quillet::scheduler

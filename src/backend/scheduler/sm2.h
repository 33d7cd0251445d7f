#pragma once
// One step of the SM-2 spacing rule on a 0-10 rating: flashcards and the rest interval of a
// sport after a workout. Pure arithmetic, safe from any thread.
#include <cstdint>

namespace quillet::scheduler {

struct Sm2State {
  double ease_factor;        // at least 1.3, rounded to 4 decimals
  std::int64_t interval;     // whole days
  std::int64_t repetitions;  // successful steps in a row
  friend bool operator==(const Sm2State&, const Sm2State&) = default;
};

// A rating below 6 is a failure (repetitions 0, interval 1, ease lowered); otherwise the
// interval grows 1, 6, then previous interval x previous ease (halves to even).
Sm2State calculate_sm2(double ease_factor, std::int64_t interval, std::int64_t repetitions, double rating);

}  // namespace quillet::scheduler

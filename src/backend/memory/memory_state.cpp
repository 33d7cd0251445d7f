// The FSRS-4.5 core: forgetting curve, interval to a target recall, grades and the review step.
#include <algorithm>
#include <cmath>

#include "backend/memory/memory.h"
#include "common/rounding.h"

namespace quillet::memory {

double retrievability(double elapsed_days, std::optional<double> stability) {
  // `!(s > 0)` also turns a NaN stability away.
  if (!stability || !(*stability > 0.0)) return 0.0;
  double t = elapsed_days > 0.0 ? elapsed_days : 0.0;  // negative or NaN elapsed counts as 0
  double x = FACTOR * t / *stability;
  if (std::isnan(x)) x = 0.0;  // infinite days against an infinite effective stability
  return std::pow(1.0 + x, DECAY);
}

int interval_for_retention(std::optional<double> stability, double desired_r) {
  if (!stability || !(*stability > 0.0)) return 1;
  double r = std::fmin(0.97, std::fmax(0.7, desired_r));  // a NaN target takes the lower bound
  double raw = *stability / FACTOR * (std::pow(r, 1.0 / DECAY) - 1.0);
  double days = std::clamp(round_half_even(raw), 1.0, static_cast<double>(MAX_INTERVAL));
  return static_cast<int>(days);
}

int grade_from_rating(double rating_0_10) {
  double whole = std::trunc(rating_0_10);
  if (!(whole > 2.0)) return 1;  // NaN falls into the lowest band
  if (whole <= 5.0) return 2;
  if (whole <= 8.0) return 3;
  return 4;
}

double init_stability(int grade, const Weights& w) {
  // Grades outside 1-4 never come from grade_from_rating; hold the index inside the table.
  int g = std::clamp(grade, 1, 4);
  return std::max(MIN_STABILITY, w[static_cast<std::size_t>(g - 1)]);
}

double init_difficulty(int grade, const Weights& w) { return _clamp_d(w[4] - (grade - 3) * w[5]); }

double _clamp_d(double d) { return std::clamp(d, 1.0, 10.0); }

double next_difficulty(double difficulty, int grade, const Weights& w) {
  double d1 = difficulty - w[6] * (grade - 3);
  // Mean reversion towards the Easy first difficulty.
  double d2 = w[7] * init_difficulty(4, w) + (1.0 - w[7]) * d1;
  return _clamp_d(d2);
}

double _stability_after_recall(double difficulty, double stability, double r, int grade, const Weights& w) {
  double hard = grade == 2 ? w[15] : 1.0;
  double easy = grade == 4 ? w[16] : 1.0;
  double growth = std::exp(w[8]) * (11.0 - difficulty) * std::pow(stability, -w[9]) *
                  (std::exp(w[10] * (1.0 - r)) - 1.0) * hard * easy;
  return stability * (1.0 + growth);
}

double _stability_after_forget(double difficulty, double stability, double r, const Weights& w) {
  double candidate =
      w[11] * std::pow(difficulty, -w[12]) * (std::pow(stability + 1.0, w[13]) - 1.0) * std::exp(w[14] * (1.0 - r));
  return std::min(candidate, stability);
}

MemoryState update_memory(std::optional<double> difficulty, std::optional<double> stability, double elapsed_days,
                          int grade, double calib, const Weights& w) {
  if (!stability || !(*stability > 0.0) || !difficulty) {
    return {init_difficulty(grade, w), init_stability(grade, w)};
  }
  double d = *difficulty, s = *stability;
  double r = retrievability(elapsed_days, s * calib);
  double next_d = next_difficulty(d, grade, w);
  double next_s = grade == 1 ? _stability_after_forget(d, s, r, w) : _stability_after_recall(d, s, r, grade, w);
  return {next_d, std::max(MIN_STABILITY, next_s)};
}

}  // namespace quillet::memory

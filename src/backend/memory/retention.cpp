// Retention targets, memory levels, the stored state of a topic, expected review outcomes and
// the calibration factor.
#include <algorithm>
#include <cmath>

#include "backend/memory/memory.h"
#include "common/convert.h"

namespace quillet::memory {
namespace {

constexpr int EXAM_RAMP_DAYS = 21;
constexpr double EXAM_PEAK_TARGET = 0.96;

double priority_shift(std::int64_t priority) {
  switch (priority) {
    case 1:
      return 0.03;
    case 2:
      return 0.015;
    case 3:
      return 0.0;
    case 4:
      return -0.02;
    case 5:
      return -0.04;
    default:
      return 0.0;
  }
}

double importance_share(std::int64_t importance) {
  switch (importance) {
    case 1:
      return 0.6;
    case 2:
      return 0.85;
    case 3:
      return 1.0;
    default:
      return 0.85;
  }
}

struct LevelBound {
  std::optional<double> bound;  // stability below which the level applies
  std::string_view name;
};
constexpr std::array<LevelBound, 6> LEVELS = {{{0.0, "New"},
                                               {7.0, "Learning"},
                                               {21.0, "Developing"},
                                               {60.0, "Established"},
                                               {180.0, "Solid"},
                                               {std::nullopt, "Mastered"}}};

// A stored value as a finite real; null, non-numbers, NaN and infinities count as absent.
std::optional<double> finite_real(const Json& value) {
  auto r = try_real(value);
  if (!r || !std::isfinite(*r)) return std::nullopt;
  return r;
}

}  // namespace

double desired_retention(double base, std::int64_t priority, std::optional<std::int64_t> days_to_exam,
                         std::int64_t exam_importance) {
  double r = base + priority_shift(priority);
  if (days_to_exam && *days_to_exam >= 0 && *days_to_exam <= EXAM_RAMP_DAYS) {
    double ramp = static_cast<double>(EXAM_RAMP_DAYS - *days_to_exam) / EXAM_RAMP_DAYS;
    ramp *= importance_share(exam_importance);
    r = std::max(r, r + (EXAM_PEAK_TARGET - r) * ramp);
  }
  return std::clamp(r, 0.8, 0.97);
}

Level level_info(std::optional<double> stability, std::optional<std::int64_t> repetitions) {
  if (!repetitions || *repetitions == 0 || !stability || !(*stability > 0.0)) return {0, LEVELS[0].name};
  int tier = 1;
  for (std::size_t i = 1; i + 1 < LEVELS.size(); ++i) {
    if (*stability >= *LEVELS[i].bound) ++tier;
  }
  return {tier, LEVELS[static_cast<std::size_t>(tier)].name};
}

std::optional<MemoryState> migrate_sm2(const Json& ease_factor, const Json& interval, const Json& repetitions) {
  auto reps = finite_real(repetitions);
  auto days = finite_real(interval);
  if (!reps || *reps == 0.0 || !days || *days == 0.0) return std::nullopt;
  auto ease = finite_real(ease_factor);
  double ef = (!ease || *ease == 0.0) ? 2.5 : *ease;
  return MemoryState{_clamp_d(11.9 - 2.7 * ef), std::max(0.5, *days)};
}

std::optional<MemoryState> state_of(const Json& topic) {
  auto stability = finite_real(field(topic, "stability"));
  auto difficulty = finite_real(field(topic, "difficulty"));
  // A stored difficulty outside [1, 10] can only come from imported data; outside that range the
  // lapse formula is undefined (difficulty <= 0), so it is clamped here. A stability <= 0 is no
  // usable state and falls back to the SM-2 columns like an absent one.
  if (stability && *stability > 0.0 && difficulty && *difficulty != 0.0) {
    return MemoryState{_clamp_d(*difficulty), *stability};
  }
  return migrate_sm2(field(topic, "ease_factor"), field(topic, "interval"), field(topic, "repetitions"));
}

Outcome expected_outcome(double difficulty, double stability, double elapsed_days, double calib, const Weights& w) {
  double r = retrievability(elapsed_days, stability * calib);
  double recalled = std::max(0.5, _stability_after_recall(difficulty, stability, r, 3, w));
  double forgotten = std::max(0.5, _stability_after_forget(difficulty, stability, r, w));
  return {r, recalled, forgotten};
}

Gain review_gain(double difficulty, double stability, double elapsed_days, double calib, const Weights& w) {
  Outcome o = expected_outcome(difficulty, stability, elapsed_days, calib, w);
  double gain = o.recall * std::log(o.stability_if_recalled) + (1.0 - o.recall) * std::log(o.stability_if_forgotten) -
                std::log(std::max(0.5, stability));
  return {gain, o.recall};
}

double calibration_step(std::optional<double> current_k, double predicted_r, bool recalled) {
  double k = (!current_k || *current_k == 0.0 || std::isnan(*current_k)) ? 1.0 : *current_k;
  double error = (recalled ? 1.0 : 0.0) - predicted_r;
  double next = k * std::exp(CALIB_ETA * error);
  if (std::isnan(next)) next = k;  // an unusable prediction leaves the factor where it was
  return std::clamp(next, CALIB_MIN, CALIB_MAX);
}

double calibration_of(const Json& settings) {
  const Json& value = field(settings, "memory_calibration");
  if (!truthy(value)) return 1.0;
  auto k = try_real(value);
  if (!k || std::isnan(*k)) return 1.0;
  return std::clamp(*k, CALIB_MIN, CALIB_MAX);
}

}  // namespace quillet::memory

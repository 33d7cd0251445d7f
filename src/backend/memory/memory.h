#pragma once
// The memory model: FSRS-4.5 difficulty/stability/retrievability, retention targets, memory
// levels and the personal calibration factor.
//
// Every function is pure arithmetic on its arguments (no storage, clock or logging) and safe to
// call from any thread. The planner calls them for every topic and candidate day, so the hot
// functions allocate nothing.
//
// Recall predictions use the effective stability S·k, where k is the calibration factor:
// callers of `retrievability` and `interval_for_retention` pass S·k themselves; `update_memory`,
// `expected_outcome` and `review_gain` take k as `calib` and apply it to the recall only, never
// to the stability that they compute from.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/json.h"

namespace quillet::memory {

// FSRS-4.5 weights: 0-3 first stability per grade, 4-5 first difficulty, 6-7 difficulty step and
// mean reversion, 8-10 growth after a recall, 11-14 stability after a lapse, 15 Hard and 16 Easy
// multipliers of the growth.
// A set of the 17 weights: the defaults W, or weights fitted to one student's reviews.
using Weights = std::array<double, 17>;
inline constexpr Weights W = {0.4872, 1.4003, 3.7145, 13.8206, 5.1618, 1.2298, 0.8975, 0.031, 1.6474,
                              0.1367, 1.0461, 2.1072, 0.0793,  0.3246, 1.587,  0.2272, 2.8755};
inline constexpr double DECAY = -0.5;
// (1 + FACTOR)^DECAY = 0.9: recall is 0.9 when the elapsed days equal the stability.
inline constexpr double FACTOR = 19.0 / 81.0;
inline constexpr double MIN_STABILITY = 0.5;  // floor of every stability a review produces
inline constexpr int MAX_INTERVAL = 365;

inline constexpr double CALIB_MIN = 0.5;
inline constexpr double CALIB_MAX = 2.0;
inline constexpr double CALIB_ETA = 0.05;

// Difficulty 1 (easiest) to 10 (hardest); stability in days (recall 0.9 after S days).
struct MemoryState {
  double difficulty;
  double stability;
  friend bool operator==(const MemoryState&, const MemoryState&) = default;
};

// ---- Forgetting curve and review step ----

// Recall probability after `elapsed_days` (negative counts as 0); 0.0 without a usable stability.
double retrievability(double elapsed_days, std::optional<double> stability);
// Whole days until recall falls to `desired_r` (clamped to [0.7, 0.97]); 1 to MAX_INTERVAL,
// 1 without a usable stability.
int interval_for_retention(std::optional<double> stability, double desired_r);
// 0-10 rating (truncated) to grade: <=2 -> 1 Again, 3-5 -> 2 Hard, 6-8 -> 3 Good, >=9 -> 4 Easy.
int grade_from_rating(double rating_0_10);

double init_stability(int grade, const Weights& w = W);
double init_difficulty(int grade, const Weights& w = W);
double _clamp_d(double d);
double next_difficulty(double difficulty, int grade, const Weights& w = W);
// Stability after a review at recall r, before the MIN_STABILITY floor.
double _stability_after_recall(double difficulty, double stability, double r, int grade, const Weights& w = W);
double _stability_after_forget(double difficulty, double stability, double r, const Weights& w = W);

// One review. Without a state (stability absent or <= 0, or difficulty absent) the result is the
// first-review state of `grade`. The stability of the result is at least MIN_STABILITY.
MemoryState update_memory(std::optional<double> difficulty, std::optional<double> stability, double elapsed_days,
                          int grade, double calib = 1.0, const Weights& w = W);

// ---- Retention targets, levels, stored state, calibration ----

// Target recall for a topic's next review: `base` shifted by priority and raised over the last
// 21 days before an exam; 0.8 to 0.97.
double desired_retention(double base, std::int64_t priority, std::optional<std::int64_t> days_to_exam = std::nullopt,
                         std::int64_t exam_importance = 2);

struct Level {
  int tier;               // 0-5
  std::string_view name;  // "New", "Learning", "Developing", "Established", "Solid", "Mastered"
  friend bool operator==(const Level&, const Level&) = default;
};
Level level_info(std::optional<double> stability, std::optional<std::int64_t> repetitions);

// State from the older SM-2 columns; nullopt when the topic was never reviewed. Each value may be
// a number, numeric text or null; anything that is not a finite number counts as absent.
std::optional<MemoryState> migrate_sm2(const Json& ease_factor, const Json& interval, const Json& repetitions);
// State of a Topic record: its stored difficulty and stability when both are usable (finite,
// stability > 0, difficulty != 0; the difficulty clamped to [1, 10]), else migrate_sm2 of its
// SM-2 columns.
std::optional<MemoryState> state_of(const Json& topic);

struct Outcome {
  double recall;
  double stability_if_recalled;   // a Good review, at least 0.5
  double stability_if_forgotten;  // a lapse, at least 0.5
};
Outcome expected_outcome(double difficulty, double stability, double elapsed_days, double calib = 1.0,
                         const Weights& w = W);

struct Gain {
  double gain;  // expected change of ln S
  double recall;
};
Gain review_gain(double difficulty, double stability, double elapsed_days, double calib = 1.0, const Weights& w = W);

// New calibration factor after a review predicted at `predicted_r`; an absent or zero factor
// counts as 1.0; the result is within [CALIB_MIN, CALIB_MAX].
double calibration_step(std::optional<double> current_k, double predicted_r, bool recalled);
// The factor in force from the Settings map (`memory_calibration`); never fails, 1.0 for
// anything unusable.
double calibration_of(const Json& settings);

}  // namespace quillet::memory

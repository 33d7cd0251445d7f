#pragma once
// The horizon optimizer: places one candidate review per topic on the days of the next two
// weeks so as to maximise
//
//   J = sum over placed items of U_i(day_i)  -  sum over days of P(day)
//
// where U is the utility of a review on a day (expected growth of log-stability, a price on the
// risk of forgetting, an exam term; weighted by priority, scaled per minute) and P is a convex
// penalty on a day's minutes, cognitive load and same-subject pairs. The method is a greedy
// construction in order of regret followed by at most MAX_PASSES sweeps of single-item moves.
// The result is fully deterministic.
//
// Invariants of `optimize`:
//   - On return every placed item's load sits exactly once in the state of its final day, on top
//     of the seed load the caller passed in; unplaced items leave no load.
//   - A day never receives an item while its `count` is at or above its cap (a day absent from
//     `caps` has cap 0), neither in the construction nor in the local search.
//   - Every local-search move raises J by more than 1e-9.
//
// Pure computation on its arguments; no storage, clock or settings. Not safe to call from two
// threads on the same `day_states`.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/memory/memory.h"
#include "common/dates.h"

namespace quillet::optimizer {

inline constexpr int HORIZON_DAYS = 14;        // tomorrow up to and including today + 14
inline constexpr int MAX_PASSES = 6;           // sweeps of the local search
inline constexpr double LAMBDA_LOAD = 3.0;     // squared minutes above the goal
inline constexpr double LAMBDA_LEVEL = 0.9;    // squared minutes relative to the goal
inline constexpr double LAMBDA_FATIGUE = 1.5;  // squared cognitive load above the goal
inline constexpr double LAMBDA_SUBJECT = 0.1;  // each pair of same-subject sessions on a day
inline constexpr double STICKINESS = 0.45;     // bonus on the day an item had before the rebuild
inline constexpr double W_EXAM = 2.5;
inline constexpr double FIRST_GAIN = 2.0;        // utility of a never-reviewed topic, before delay
inline constexpr double GAMMA_DELAY_NEW = 0.12;  // what it loses per day of delay
// Utility weight by priority 1-5; any other priority weighs 1.0 (see priority_weight).
inline constexpr std::array<double, 5> PRIORITY_W = {1.6, 1.25, 1.0, 0.8, 0.65};

// One candidate review of one topic.
struct Item {
  std::string id;  // unique within one call
  std::int64_t priority = 3;
  std::string subject;  // empty when the topic has none
  // Memory state the review starts from and the day it dates from; a review counts as the
  // topic's first when any of the three is absent or the stability is not a positive number.
  std::optional<double> d_mem, s_mem;
  std::optional<Date> last_d;
  std::optional<Date> exam_d;    // the exam this review prepares for
  std::optional<Date> prev_day;  // the day this review had before the rebuild
  std::int64_t exam_imp = 2;     // 1-3; 0 counts as 2
  std::int64_t duration = 25;    // minutes; 0 counts as 25, below 5 as 5
  std::vector<Date> eligible;    // ascending; only horizon days count
};

// Load already on a day. `subj` counts sessions per subject; a subject at 0 is removed.
struct DayState {
  double mins = 0;
  double cload = 0;  // minutes weighted by difficulty
  std::int64_t count = 0;
  std::map<std::string, std::int64_t> subj;
  friend bool operator==(const DayState&, const DayState&) = default;
};
using DayStates = std::map<Date, DayState>;
// Item id and chosen day, in the order in which the construction placed the items.
using Placement = std::vector<std::pair<std::string, Date>>;

// Places the items on the horizon `days` (ascending). `day_states` is updated in place; a day
// that an item could use and that has no state starts from an empty one. `goal` (daily minutes)
// must be positive. Items that find no day with room are absent from the result.
// `weights` are the memory model's (the defaults or the student's fitted ones).
Placement optimize(const std::vector<Item>& items, const std::vector<Date>& days, DayStates& day_states,
                   const std::map<Date, std::int64_t>& caps, double goal, double r_target, double calib, Date today,
                   const memory::Weights& weights = memory::W);

// ---- Pieces of the objective (used by `optimize`; public for tests) ----

// Price of the risk of forgetting: minus the slope of the expected gain with respect to recall
// around `r_target` (clamped to [0.7, 0.96]) for the nominal state; within [0.1, 8.0].
double derive_beta(double r_target, double difficulty = 5.0, double stability = 10.0, double calib = 1.0,
                   const memory::Weights& weights = memory::W);

double priority_weight(std::int64_t priority);
double item_duration(const Item& item);   // minutes after the defaults
double cognitive_load(const Item& item);  // duration x (1 + (D - 5) / 10), D 5.0 when absent

using Utilities = std::vector<std::pair<Date, double>>;
// Utility of the item on each of `days` (its eligible horizon days, ascending), in that order.
Utilities day_utilities(const Item& item, const std::vector<Date>& days, Date today, double beta, double calib,
                        const memory::Weights& weights = memory::W);

double _penalty(const DayState& day_state, double goal);
// Adds (sign +1) or removes (sign -1) the item's load.
void _apply(DayState& day_state, const Item& item, int sign);
// Increase of the day's penalty if the item were added. The state is not touched, so it stays
// exactly as it was (adding and subtracting a real load would not always give back the same bits).
double _marginal(const DayState& day_state, const Item& item, double goal);

}  // namespace quillet::optimizer

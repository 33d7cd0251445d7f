// Utilities of items on days, the day penalty and the load an item puts on a day.
#include <algorithm>
#include <cmath>

#include "backend/memory/memory.h"
#include "backend/optimizer/optimizer.h"
#include "backend/optimizer/penalty.h"

namespace quillet::optimizer {
namespace {

// Computes both sides of the placement objective: what a review is worth on a day, and what a
// day's load costs. day_utilities scores an item using the beta that derive_beta supplies, and
// this predicate chooses its path: an item passes to the memory model only with a last date, a
// finite difficulty and a finite positive stability, which also makes the later optional reads
// valid. On the cost side, _apply changes a DayState, while _penalty and _marginal only read one.
bool first_review(const Item& item) {
  return !item.s_mem || !item.last_d || !item.d_mem || !(*item.s_mem > 0.0) || !std::isfinite(*item.s_mem) ||
         !std::isfinite(*item.d_mem);
}

double days_from(Date a, Date b) { return static_cast<double>(days_between(a, b)); }

}  // namespace

double derive_beta(double r_target, double difficulty, double stability, double calib, const memory::Weights& weights) {
  double r = std::clamp(r_target, 0.7, 0.96);
  // Fractional days at which the nominal state's predicted recall equals r.
  double t = stability * calib / memory::FACTOR * (std::pow(r, 1.0 / memory::DECAY) - 1.0);
  double dt = std::max(0.5, 0.05 * t);
  // The floor keeps the early point above zero days when t is very small.
  double early = std::max(0.1, t - dt);
  double g1 = memory::review_gain(difficulty, stability, early, calib, weights).gain;
  memory::Gain late = memory::review_gain(difficulty, stability, t + dt, calib, weights);
  double r1 = memory::retrievability(early, stability * calib);
  // Nearly equal recalls would make the division below blow up, so a neutral price of 1.0 is
  // returned.
  if (std::fabs(late.recall - r1) < 1e-09) return 1.0;
  // Recall falls as days pass, hence the minus sign: if gain rises by 0.2 while recall drops by
  // 0.1, beta is 2.0.
  return std::clamp(-(late.gain - g1) / (late.recall - r1), 0.1, 8.0);
}

double priority_weight(std::int64_t priority) {
  if (priority < 1 || priority > 5) return 1.0;
  return PRIORITY_W[static_cast<std::size_t>(priority - 1)];
}

double item_duration(const Item& item) {
  if (item.duration == 0) return 25.0;
  return static_cast<double>(std::max<std::int64_t>(5, item.duration));
}

double cognitive_load(const Item& item) {
  double d = item.d_mem && std::isfinite(*item.d_mem) ? *item.d_mem : 5.0;
  // Difficulty 5 leaves the minutes unchanged; 30 minutes count as 36 at difficulty 7 and as 24 at
  // 3.
  return item_duration(item) * (1.0 + (d - 5.0) / 10.0);
}

Utilities day_utilities(const Item& item, const std::vector<Date>& days, Date today, double beta, double calib,
                        const memory::Weights& weights) {
  const double w = priority_weight(item.priority);
  const double dur = item_duration(item);
  const double imp = static_cast<double>(item.exam_imp == 0 ? 2 : item.exam_imp);
  const bool first = first_review(item);
  // Stability of a first Good review, for the exam term of a never-reviewed topic.
  const double first_stability = memory::expected_outcome(memory::init_difficulty(3, weights),
                                                          memory::init_stability(3, weights), 0.0, calib, weights)
                                     .stability_if_recalled;

  Utilities out;
  out.reserve(days.size());
  for (Date d : days) {
    double u = 0.0;
    // A last review dated after d counts as zero elapsed days.
    double elapsed = first ? 0.0 : std::max(0.0, days_from(*item.last_d, d));
    if (first) {
      u = FIRST_GAIN - GAMMA_DELAY_NEW * days_from(today, d);
    } else {
      memory::Gain g = memory::review_gain(*item.d_mem, *item.s_mem, elapsed, calib, weights);
      u = g.gain - beta * (1.0 - g.recall);
    }
    // The comparison is strict, so a review on the exam day itself earns no exam term.
    if (item.exam_d && d < *item.exam_d) {
      double expected_stability = first_stability;
      if (!first) {
        memory::Outcome o = memory::expected_outcome(*item.d_mem, *item.s_mem, elapsed, calib, weights);
        expected_stability = o.recall * o.stability_if_recalled + (1.0 - o.recall) * o.stability_if_forgotten;
      }
      double r_exam = memory::retrievability(days_from(d, *item.exam_d), expected_stability * calib);
      u = u + W_EXAM * (imp / 3.0) * r_exam;
    }
    double utility = w * u * (25.0 / dur);
    // Added after the scaling, so the bonus is the same for every priority and duration.
    if (item.prev_day && *item.prev_day == d) utility = utility + STICKINESS;
    out.emplace_back(d, utility);
  }
  return out;
}

double _penalty(const DayState& day_state, double goal) {
  return detail::penalty_of(day_state.mins, day_state.cload, detail::subject_pairs(day_state.subj), goal);
}

void _apply(DayState& day_state, const Item& item, int sign) {
  double s = static_cast<double>(sign);
  day_state.mins += s * item_duration(item);
  day_state.cload += s * cognitive_load(item);
  day_state.count += sign;
  auto it = day_state.subj.try_emplace(item.subject, 0).first;
  it->second += sign;
  // Dropping the entry at zero lets +1 then -1 restore the same map keys, which DayState's
  // equality compares.
  if (it->second <= 0) day_state.subj.erase(it);
}

double _marginal(const DayState& day_state, const Item& item, double goal) {
  std::int64_t pairs = detail::subject_pairs(day_state.subj);
  auto it = day_state.subj.find(item.subject);
  // A subject not yet on the day has zero sessions; find is used because the state is const and
  // must gain no entry.
  std::int64_t same = it == day_state.subj.end() ? 0 : it->second;
  double before = detail::penalty_of(day_state.mins, day_state.cload, pairs, goal);
  double after = detail::penalty_with(day_state.mins, day_state.cload, pairs, same, item_duration(item),
                                      cognitive_load(item), goal);
  return after - before;
}

}  // namespace quillet::optimizer

// The slot search: the day for one review near its due day.
//
// Invariants and assumptions:
//   - The answer is never before the earliest day (tomorrow, or `min_date` when later): `due` is
//     raised to it first and every day searched lies on or after it, so even the last-resort
//     answer (the adjusted due day) obeys this.
//   - The day load map is only read. One search sees the load as the caller left it; the caller
//     adds each placed session before the next search.
//   - An eligible day is one the topic may use and that still has a free place under its cap:
//     not a used day, not blocked (day off, reduced-day ceiling), below its cap, not restricted.
//     Only eligible days are answered, save for the last resort.
//   - The daily goal is soft: a day whose minutes would exceed it costs 2.0 in the score, so a
//     best score of 2.0 or more means "only over-goal days in the window". Scores must improve by
//     more than 1e-9 to replace the best, so among equal scores the earliest day wins.
//   - Search order: the window [lo, hi] by score; with an exam deadline, the least loaded day
//     from the earliest day to hi; then up to `max_lookahead` days after hi, the first day that
//     stays within the goal; then the best over-goal candidates met on the way.
#include <cmath>
#include <cstdlib>

#include "backend/scheduler/placement.h"
#include "common/rounding.h"

namespace quillet::scheduler {

std::int64_t late_slack_for(std::int64_t interval_len) {
  double slack = round_half_even(static_cast<double>(interval_len) * 0.15);
  if (slack < 2) return 2;
  if (slack > 10) return 10;
  return static_cast<std::int64_t>(slack);
}

Date _find_slot(Date due, const DayLoads& loads, const PlanSettings& settings,
                const std::vector<PlanSpecialDate>& special_dates, const PlanTopic& topic,
                const std::vector<PlanRestriction>& restrictions, Date today, const SlotOptions& options) {
  const std::int64_t priority = topic.priority.get();
  const std::string& subject = topic.subject;
  const std::int64_t dur = topic.duration.get();
  const std::int64_t goal = std::max(dur, settings.daily_goal_minutes.get());
  const double goal_real = static_cast<double>(goal);

  Date earliest = add_days(today, 1);
  if (options.min_date && *options.min_date > earliest) earliest = *options.min_date;

  const std::optional<Date>& deadline = options.hard_deadline;
  if (due < earliest) due = earliest;
  // No day past the last one a date string can spell is ever answered: such a session could
  // never be read back in date order.
  if (due > LAST_DAY) due = LAST_DAY;
  if (deadline && due > *deadline && *deadline >= earliest) due = *deadline;

  const std::int64_t early_slack = options.interval_len >= 7 ? 1 : 0;
  const std::int64_t late_slack = late_slack_for(options.interval_len);
  Date lo = std::max(earliest, add_days(due, -early_slack));
  Date hi = add_days(due, late_slack);
  if (deadline && hi > *deadline && *deadline >= lo) hi = *deadline;

  // No day's cap exceeds the larger of the setting and 1 (a reduced day holds at least one), so a
  // day already holding that many is passed over without looking at its special dates.
  const std::int64_t most_any_day = std::max<std::int64_t>(settings.max_sessions_per_day.get(), 1);
  auto eligible = [&](Date d) {
    if (d > LAST_DAY) return false;
    if (load_of(loads, d).count >= most_any_day) return false;
    if (options.used_days && options.used_days->count(d)) return false;
    DayCap cap = _effective_cap(d, settings, special_dates, priority);
    if (cap.blocked || load_of(loads, d).count >= cap.cap) return false;
    return !_is_restricted(d, topic, subject, restrictions);
  };
  auto after_minutes = [&](Date d) { return saturating_add(load_of(loads, d).minutes, dur); };

  // Scoring pass over the window.
  std::optional<Date> best;
  double best_score = 0;
  const double slack_divisor = static_cast<double>(late_slack + 1);
  for (Date d = lo; d <= hi; d = add_days(d, 1)) {
    if (!eligible(d)) continue;
    const std::int64_t after = after_minutes(d);
    double score = static_cast<double>(after) / goal_real +
                   static_cast<double>(std::llabs(days_between(due, d))) / slack_divisor + (d < due ? 0.75 : 0.0) +
                   (after > goal ? 2.0 : 0.0);
    if (!best || score < best_score - 1e-9) {
      best = d;
      best_score = score;
    }
  }
  if (best && best_score < 2.0) return *best;

  // An exam deadline caps the window: the least loaded day up to its end, goal or not.
  if (deadline) {
    std::optional<Date> pick;
    std::int64_t pick_minutes = 0, pick_distance = 0;
    for (Date d = loads.first_below(earliest, most_any_day); d <= hi;
         d = loads.first_below(add_days(d, 1), most_any_day)) {
      if (!eligible(d)) continue;
      const std::int64_t minutes = load_of(loads, d).minutes;
      const std::int64_t distance = std::llabs(days_between(due, d));
      if (!pick || minutes < pick_minutes || (minutes == pick_minutes && distance < pick_distance)) {
        pick = d;
        pick_minutes = minutes;
        pick_distance = distance;
      }
    }
    if (pick) return *pick;
  }

  // Forward walk beyond the window. Full days are never eligible: runs of them are skipped at
  // once, so a search costs the same however many days before it are full.
  // Once an over-goal day is in hand, only a day within the goal can change the answer: the
  // others are passed over before their special dates and restrictions are looked at, in runs
  // when the goal leaves room for the session (a day of more minutes than that is over it).
  std::optional<Date> first_eligible;
  const Date walk_end = add_days(hi, options.max_lookahead);
  const bool runs = dur >= 0 && goal < INT64_MAX;
  for (Date d = loads.first_below(add_days(hi, 1), most_any_day); d <= walk_end;
       d = loads.first_below(add_days(d, 1), most_any_day)) {
    if (first_eligible && runs) {
      d = loads.first_fitting(d, most_any_day, goal - dur);
      if (d > walk_end) break;
    }
    if (first_eligible && after_minutes(d) > goal) continue;
    if (!eligible(d)) continue;
    if (after_minutes(d) <= goal) return d;
    if (!first_eligible) first_eligible = d;
  }
  if (best) return *best;
  if (first_eligible) return *first_eligible;
  return due;
}

}  // namespace quillet::scheduler

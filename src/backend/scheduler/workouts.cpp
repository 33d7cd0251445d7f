/*
 * Picks days for workouts by testing candidates one after another against the special dates, which
 * come from the caller's records or else from storage. Moving conflicts and skipping share one
 * search and write the new date back. Planning after a completed workout writes only the sport's
 * SM-2 state and hands the day to the caller, and the weekday search touches no storage at all.
 * Taken days are counted per sport, so workouts of different sports may share a day.
 */
#include "backend/scheduler/workouts.h"

#include <algorithm>
#include <map>
#include <set>

#include "backend/database/database.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/sm2.h"
#include "common/convert.h"

namespace quillet::scheduler {
namespace {

std::vector<PlanSpecialDate> special_dates_of(database::Store& store, const PlanRecords& records) {
  return read_special_dates(records.special_dates ? *records.special_dates : store.get_all_special_dates());
}

// A planned workout with no date holds no day, so it neither blocks others nor gets moved by the
// conflict pass.
bool planned_with_date(const Json& w) {
  return text_or(w, "status") == "planned" && truthy(field(w, "scheduled_date"));
}

// The first of the days 1..59 after `start` that is open and not taken, if any.
std::optional<std::string> first_free_day(Date start, const std::vector<PlanSpecialDate>& special_dates,
                                          const std::set<std::string>& taken) {
  // Counting from 1 means the start day itself is never answered, even when it is open.
  for (int k = 1; k <= WORKOUT_MOVE_DAYS; ++k) {
    Date d = add_days(start, k);
    if (d > LAST_DAY) break;  // no later day has a date string
    if (_blocked_for_workout(d, special_dates)) continue;
    std::string text = format_date(d);
    if (!taken.count(text)) return text;
  }
  return std::nullopt;
}

}  // namespace

// Anything but `open` closes the day, so a reduced day counts the same as a day off here.
bool _blocked_for_workout(Date day, const std::vector<PlanSpecialDate>& special_dates) {
  return availability_for_date(day, special_dates).kind != DayKind::open;
}

bool _blocked_for_workout(std::string_view day, const std::vector<PlanSpecialDate>& special_dates) {
  return availability_for_date(day, special_dates).kind != DayKind::open;
}

Json fix_workout_conflicts(database::Store& store, const PlanRecords& records) {
  const std::vector<PlanSpecialDate> sds = special_dates_of(store, records);
  const std::string today = today_string();
  const Json workouts = store.get_all_fitness_workouts();

  // Collected from all workouts before any is moved, so a move also avoids days held by workouts
  // that come later in the list.
  std::map<std::string, std::set<std::string>> taken;  // sport id -> days of its planned workouts
  for (const Json& w : workouts)
    if (planned_with_date(w)) taken[text_or(w, "sport_id")].insert(text_or(w, "scheduled_date"));

  Json moves = Json::array();
  for (const Json& w : workouts) {
    if (!planned_with_date(w)) continue;
    const std::string from = text_or(w, "scheduled_date");
    // The dates are compared as text, which relies on date strings sorting in day order.
    if (from < today || !_blocked_for_workout(std::string_view(from), sds)) continue;
    std::set<std::string>& sport_days = taken[text_or(w, "sport_id")];
    auto to = first_free_day(parse_date_or_fail(from), sds, sport_days);
    if (!to) continue;
    const std::string id = text_or(w, "id");
    store.update_fitness_workout(id, {{"scheduled_date", *to}});
    // Keeps the set in step with storage: a second workout of this sport on a closed day must not
    // land on the day just given away. Dropping `from` cannot offer it to another workout, since
    // it is closed.
    sport_days.insert(*to);
    sport_days.erase(from);
    moves.push_back({{"id", id}, {"name", text_or(w, "name")}, {"from", from}, {"to", *to}});
  }
  return moves;
}

Json skip_workout(database::Store& store, const std::string& workout_id, const PlanRecords& records) {
  const std::vector<PlanSpecialDate> sds = special_dates_of(store, records);
  const Json workouts = store.get_all_fitness_workouts();
  const Json* workout = nullptr;
  for (const Json& w : workouts)
    if (text_or(w, "id") == workout_id) {
      workout = &w;
      break;
    }
  if (!workout) return nullptr;

  const std::string sport = text_or(*workout, "sport_id");
  std::set<std::string> taken;
  for (const Json& w : workouts)
    if (text_or(w, "id") != workout_id && text_or(w, "sport_id") == sport && planned_with_date(w))
      taken.insert(text_or(w, "scheduled_date"));

  // The search starts from the later of today and the workout's own date, so an overdue workout
  // moves to tomorrow at the earliest and a future one never moves closer. A date that does not
  // parse counts as today.
  Date start = today();
  if (auto own = parse_date(text_or(*workout, "scheduled_date")); own && *own > start) start = *own;
  auto to = first_free_day(start, sds, taken);
  if (!to) return nullptr;
  store.update_fitness_workout(workout_id, {{"scheduled_date", *to}});
  return *to;
}

std::string schedule_next_workout(database::Store& store, const Json& sport, std::int64_t difficulty,
                                  const PlanRecords& records) {
  const std::vector<PlanSpecialDate> sds = special_dates_of(store, records);
  const Sm2State next =
      calculate_sm2(stored_real(field(sport, "ease_factor"), 2.5), stored_whole(field(sport, "interval"), 2),
                    stored_whole(field(sport, "repetitions"), 0), static_cast<double>(difficulty));
  // The new state is stored before a day is looked for, so it advances even when the search below
  // ends in the fallback. Calling this twice for one completed workout would take two steps.
  store.update_fitness_sport(
      text_or(sport, "id"),
      {{"ease_factor", next.ease_factor}, {"interval", next.interval}, {"repetitions", next.repetitions}});
  const Date today = quillet::today();
  // After a saturated step the interval can be the largest 64-bit number, hence the clamped
  // addition.
  const Date target = add_days_clamped(today, std::max<std::int64_t>(1, next.interval));
  for (int k = 0; k < NEXT_WORKOUT_DAYS; ++k) {
    const Date d = add_days_clamped(target, k);
    if (!_blocked_for_workout(d, sds)) return format_date(d);
  }
  // This fallback is not checked against the special dates and can fall before the target: with an
  // interval of 15 and days 15 to 28 closed, the answer is still day 2.
  return format_date(add_days(today, 2));
}

namespace {

bool on_weekdays(Date day, const std::vector<int>& weekdays) {
  // The ISO encoding runs from 1 for Monday to 7 for Sunday; taking one off matches the 0 to 6 of
  // `weekdays`.
  const int weekday = static_cast<int>(std::chrono::weekday(day).iso_encoding()) - 1;  // Monday = 0
  return std::find(weekdays.begin(), weekdays.end(), weekday) != weekdays.end();
}

}  // namespace

std::string next_workout_on_weekdays(Date after, const std::vector<int>& weekdays,
                                     const std::vector<PlanSpecialDate>& special_dates,
                                     const std::set<std::string>& taken) {
  for (int k = 1; k <= WORKOUT_MOVE_DAYS; ++k) {
    const Date d = add_days_clamped(after, k);
    if (!on_weekdays(d, weekdays) || _blocked_for_workout(d, special_dates)) continue;
    std::string text = format_date(d);
    if (!taken.count(text)) return text;
  }
  // Seven days in a row include each weekday once, so one pass is enough. Closed and taken days
  // are accepted here, so the sport keeps its weekday even when nothing is free.
  for (int k = 1; k <= 7; ++k)
    if (const Date d = add_days_clamped(after, k); on_weekdays(d, weekdays)) return format_date(d);
  return format_date(add_days_clamped(after, 1));  // no weekday given: not reached by the callers
}

}  // namespace quillet::scheduler

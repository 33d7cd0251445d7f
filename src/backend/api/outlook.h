#pragma once
// The plan as the next days will see it (internal to the API): the workload of each day, each
// upcoming exam's readiness on its day and the totals of a stretch of days. get_workload answers
// the days of a range; preview_plan compares the outlook of the stored plan with the outlook of a
// changed copy of it.
#include <cstdint>

#include "backend/api/ranges.h"
#include "common/json.h"

namespace quillet::database {
class Store;
}

namespace quillet::api {

// How many days from today an outlook covers, today included.
inline constexpr long long OUTLOOK_DAYS = 30;

// The workload of every day of `range`: {goal_minutes, max_sessions_per_day,
// default_session_duration, days: [{date, minutes, done_minutes, sessions, kind, special, cap,
// over_goal}]}. A day counts the sessions planned or done on it (missed and skipped ones are not
// work of that day).
Json workload(database::Store& store, const DateRange& range);

// The OUTLOOK_DAYS days from `today`: {days (as workload answers them), exams: [{exam_id, name,
// exam_date, readiness}] (the exams dated today or later, in stored order; readiness null for an
// exam that covers no topic), reviews_30d, minutes_30d (the days' sessions and minutes summed)}.
Json plan_outlook(database::Store& store, Date today);

}  // namespace quillet::api

#pragma once
// Keeping workouts off days on which the user is not available.
//
// Workouts never meet study sessions: they are no load, and session caps, restrictions and
// reduced-day priority ceilings do not apply to them. A day is closed to workouts when it is
// a whole day off or covered by any reduced entry; a timed block does not close it.
//
// A sport that plans its workouts spaces them by the SM-2 step on the difficulty the user
// reports for each completed one.
//
// Of the planner's records (PlanRecords) the calls here read the special dates alone, from
// storage when left out: no other rule of the plan applies to workouts.
//
// Thread safety: reads and writes storage through the calling thread's connection; any thread
// may call.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/database.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::scheduler {

// How far ahead a workout is moved: the days 1 to 59 after its start day.
inline constexpr int WORKOUT_MOVE_DAYS = 59;

bool _blocked_for_workout(Date day, const std::vector<PlanSpecialDate>& special_dates);
bool _blocked_for_workout(std::string_view day, const std::vector<PlanSpecialDate>& special_dates);

// Moves every planned workout dated today or later that sits on a closed day to the first
// later day that is open and holds no other planned workout of its sport. Answers the moves
// made, in order: {id, name, from, to}. A workout with no such day within 59 days stays where
// it is.
Json fix_workout_conflicts(database::Store& store, const PlanRecords& records = {});

// Moves one workout (whatever its status) to the first open day after its date, or after
// today when that is later, that holds no other planned workout of its sport. Answers the new
// date string, or null when the workout does not exist or no day within 59 qualifies.
Json skip_workout(database::Store& store, const std::string& workout_id, const PlanRecords& records = {});

// How many days from the target a sport's next workout may be put off: offsets 0 to 13.
inline constexpr int NEXT_WORKOUT_DAYS = 14;

// Advances the sport's SM-2 state by one step on `difficulty` (a 0-10 rating), writes the new
// ease factor, interval and repetitions to the sport, and answers the date string of its next
// workout: the first open day of today + interval .. + 13, or today + 2 when all are closed.
// Days that already hold a workout of the sport are not avoided.
std::string schedule_next_workout(database::Store& store, const Json& sport, std::int64_t difficulty,
                                  const PlanRecords& records = {});

// A sport's week: the weekdays its workouts fall on, 0 = Monday to 6 = Sunday.
// The day of its next workout after `after`: the first of the days 1 to 59 after it that falls
// on one of `weekdays` (not empty), is open and is not among `taken`; when none qualifies, the
// first day after it on one of them, closed or not.
std::string next_workout_on_weekdays(Date after, const std::vector<int>& weekdays,
                                     const std::vector<PlanSpecialDate>& special_dates,
                                     const std::set<std::string>& taken);

}  // namespace quillet::scheduler

#pragma once
// Keeping workouts off days on which the user is not available.
//
// Workouts never meet study sessions: they are no load, and session caps, restrictions and
// reduced-day priority ceilings do not apply to them. A day is closed to workouts when it is
// a whole day off or covered by any reduced entry; a timed block does not close it.
//
// The SM-2 spacing of a sport's next workout is not here yet: it needs the SM-2 step.
//
// Thread safety: reads and writes storage through the calling thread's connection; any thread
// may call.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// made, in order: {id, name, from, to}. `settings` is accepted for the callers' sake and not
// used; absent special dates are loaded from storage. A workout with no such day within 59
// days stays where it is.
Json fix_workout_conflicts(const std::optional<Json>& settings = std::nullopt,
                           const std::optional<Json>& special_dates = std::nullopt);

// Moves one workout (whatever its status) to the first open day after its date, or after
// today when that is later, that holds no other planned workout of its sport. Answers the new
// date string, or null when the workout does not exist or no day within 59 qualifies.
Json skip_workout(const std::string& workout_id, const std::optional<Json>& special_dates = std::nullopt);

}  // namespace quillet::scheduler

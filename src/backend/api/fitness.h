#pragma once
// What the fitness operations share with each other and the other views (internal to the API).
#include <cstdint>
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "common/json.h"

namespace quillet::api {

// Adds `exercises` to each workout: its own exercises, by position then age.
Json& attach_exercises(database::Store& store, Json& workouts);
// The workouts dated `day` (every sport, every status) in storage order, each with `exercises`.
Json workouts_on(database::Store& store, const std::string& day);
// The stored workout with that id, or null.
Json find_workout(database::Store& store, const std::string& id);

// A sport's week as the page gives it: a list of distinct weekdays, 0 = Monday to 6 = Sunday,
// answered as the JSON text the column stores; null (or an empty text) clears it. Anything
// else, an empty list included, is a failure ("InvalidValue").
Json weekdays_value(const Json& value);
// The stored week of a sport, in order; empty when it has none (or the text is no week).
std::vector<int> weekdays_of(const Json& sport);
// The sport as the pages get it: `weekdays` as a list, or null.
Json& with_weekdays_listed(Json& sport);

// Copies the sport's template exercises into the workout; answers the copies.
Json copy_templates(database::Store& store, const std::string& sport_id, const std::string& workout_id);

// After `before` (the workout as stored before this update) was written with `changes` and is
// now completed at `difficulty`: plans the sport's next workout when it plans its workouts, and
// stores with the workout what undo_workout_completion needs. REQUIRES: inside the update's
// write transaction.
void complete_workout(database::Store& store, const Json& before, const Json& changes, std::int64_t difficulty);

}  // namespace quillet::api

#pragma once
// What the fitness operations share with the other views (internal to the API).
#include <string>

#include "common/json.h"

namespace quillet::api {

// Adds `exercises` to each workout: its own exercises, by position then age.
Json& attach_exercises(Json& workouts);
// The workouts dated `day` (every sport, every status) in storage order, each with `exercises`.
Json workouts_on(const std::string& day);

}  // namespace quillet::api

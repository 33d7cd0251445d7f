#pragma once
// Which weights the memory model runs on: the defaults W, or the weights fitted to the student
// (the setting `memory_weights`, a list of 17 numbers; null or absent means the defaults).
//
// Pure functions, safe from any thread.
#include <optional>

#include "backend/memory/memory.h"
#include "common/json.h"

namespace quillet::memory {

// The range of each weight in which the model's formulas stay meaningful; fitted weights are
// kept inside it, and stored weights outside it are not used.
inline constexpr Weights WEIGHT_MIN = {0.1, 0.1,  0.1, 0.1,  1.0,  0.1,  0.1, 0.0, 0.0,
                                       0.1, 0.01, 0.5, 0.01, 0.01, 0.01, 0.0, 1.0};
inline constexpr Weights WEIGHT_MAX = {100.0, 100.0, 100.0, 100.0, 10.0, 5.0, 5.0, 0.5, 3.0,
                                       0.8,   2.5,   5.0,   0.2,   0.9,  2.0, 1.0, 4.0};

// True when every weight is a finite number inside [WEIGHT_MIN, WEIGHT_MAX].
bool weights_in_range(const Weights& w);
// `value` as weights: a list of exactly 17 numbers inside the range; nullopt otherwise.
std::optional<Weights> read_weights(const Json& value);
// The weights in force from the Settings map: `memory_weights` when read_weights takes it, else
// W. Never fails.
Weights weights_of(const Json& settings);

}  // namespace quillet::memory

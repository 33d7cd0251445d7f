#pragma once
// The checks update_settings makes before it stores a change (internal to the API): whatever
// else reads settings changes the same way (a preview of the plan) refuses the same values.
#include "common/json.h"

namespace quillet::api {

// Fails ("InvalidValue") on a planner number that is no whole number or out of its bounds, a
// value nested too deep for the backup to read back, or memory weights the model cannot use.
// REQUIRES: `updates` is a map.
void check_settings(const Json& updates);

}  // namespace quillet::api

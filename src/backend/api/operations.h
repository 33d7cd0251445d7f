#pragma once
// Each concern of the API registers its operations from one function (internal).
#include "backend/api/api.h"

namespace quillet::api {

void register_frame_operations(Registry& registry);
void register_settings_operations(Registry& registry);
void register_plan_operations(Registry& registry);
void register_calendar_operations(Registry& registry);

}  // namespace quillet::api

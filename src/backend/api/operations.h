/*
 * Declares the register functions, which all take the same kind of Registry by reference and
 * return nothing. Declaring one here has no effect by itself: a new concern also needs its call,
 * which for most of these is in register_all_operations.
 */
#pragma once
// Each concern of the API registers its operations from one function (internal).
#include "backend/api/api.h"

namespace quillet::api {

void register_frame_operations(Registry& registry);
void register_settings_operations(Registry& registry);
void register_plan_operations(Registry& registry);
void register_calendar_operations(Registry& registry);
void register_topic_operations(Registry& registry);
void register_session_view_operations(Registry& registry);
void register_session_operations(Registry& registry);
void register_stats_operations(Registry& registry);
void register_desktop_operations(Registry& registry);
void register_update_operations(Registry& registry);
void register_flashcard_operations(Registry& registry);
// register_all_operations does not call this function or the next two itself; of the flashcard
// functions it calls only register_flashcard_operations, so its list does not show these.
void register_flashcard_review_operations(Registry& registry);
void register_flashcard_import_operations(Registry& registry);
void register_flashcard_list_operations(Registry& registry);
void register_fitness_operations(Registry& registry);
void register_data_operations(Registry& registry);
void register_chart_operations(Registry& registry);
void register_preview_operations(Registry& registry);
void register_calendar_export_operations(Registry& registry);
void register_memory_fit_operations(Registry& registry);
void register_series_operations(Registry& registry);
void register_today_operations(Registry& registry);
void register_workout_completion_operations(Registry& registry);
void register_calendar_sync_operations(Registry& registry);
void register_timer_operations(Registry& registry);

}  // namespace quillet::api

/*
 * Passes one registry through the register function of each concern in turn, so an operation from
 * a concern without a call here does not get in by this route.
 */
#include "backend/api/operations.h"

namespace quillet::api {

// The full list of public operations, by concern.
void register_all_operations(Registry& registry) {
  register_frame_operations(registry);
  register_settings_operations(registry);
  register_plan_operations(registry);
  register_calendar_operations(registry);
  register_topic_operations(registry);
  register_session_view_operations(registry);
  register_session_operations(registry);
  register_stats_operations(registry);
  register_desktop_operations(registry);
  register_update_operations(registry);
  register_flashcard_operations(registry);
  register_fitness_operations(registry);
  register_data_operations(registry);
  register_chart_operations(registry);
  register_preview_operations(registry);
  register_calendar_export_operations(registry);
  // Adds fit_memory_model and use_fitted_memory_model under those names; their functions are
  // private to memory_fit_ops.cpp, so the registry is how other files reach them.
  register_memory_fit_operations(registry);
  register_series_operations(registry);
  register_today_operations(registry);
  register_workout_completion_operations(registry);
  register_calendar_sync_operations(registry);
  register_timer_operations(registry);
}

}  // namespace quillet::api

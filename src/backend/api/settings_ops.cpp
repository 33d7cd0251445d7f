// get_settings, update_settings and mark_tutorial_done.
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/settings_checks.h"
#include "backend/api/stored_values.h"
#include "backend/autostart/autostart.h"
#include "backend/database/database.h"
#include "backend/memory/weights.h"
#include "backend/reminder/reminder.h"
#include "backend/scheduler/replan.h"
#include "common/convert.h"
#include "common/errors.h"

namespace quillet::api {
namespace {

constexpr std::int64_t MAX_NEW_CARDS_PER_DAY = 100000;

Json get_settings(API& api, const Arguments&) {
  database::Store& store = api.store();
  Json settings = store.get_settings();
  settings["auto_start_actual"] = autostart::is_autostart_enabled();
  return settings;
}

// The planner reads these as whole numbers on every rebuild: a value that is not one would make
// every later change of the plan fail, and one out of bounds would make its sums meaningless, so
// either is refused before anything is stored. The daily limit of new cards is held the same
// way; null means no limit.
void check_planner_numbers(const Json& updates) {
  struct Bounds {
    const char* key;
    std::int64_t low, high;
  };
  for (const Bounds& b :
       {Bounds{"max_sessions_per_day", 0, MAX_SESSIONS_CAP}, Bounds{"daily_goal_minutes", MIN_MINUTES, MAX_MINUTES},
        Bounds{"default_session_duration", MIN_MINUTES, MAX_MINUTES},
        Bounds{"new_cards_per_day", 0, MAX_NEW_CARDS_PER_DAY}}) {
    auto it = updates.find(b.key);
    if (it != updates.end() && !it->is_null()) stored_whole_in(*it, b.key, b.low, b.high);
  }
}

// The calendar settings are read where a wrong value would silently count as "none" (an alarm)
// or the default (the busy hours of a reduced day), so it is refused instead: the alarm is null
// or whole minutes up to a week before the event, the busy hours null or more than 0 up to 24.
void check_calendar_settings(const Json& updates) {
  if (auto it = updates.find("calendar_alarm_minutes"); it != updates.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 10080)
      fail("InvalidValue", "calendar_alarm_minutes must be null or whole minutes from 0 to 10080");
  }
  if (auto it = updates.find("busy_reduced_hours"); it != updates.end() && !it->is_null()) {
    if (!it->is_number() || !(it->get<double>() > 0 && it->get<double>() <= 24))
      fail("InvalidValue", "busy_reduced_hours must be null or a number of hours above 0 and up to 24");
  }
}

// A value nested so deep that the backup holding it could not be read back is refused.
void check_nesting(const Json& updates) {
  for (auto it = updates.begin(); it != updates.end(); ++it)
    if (stored::nesting_of(it.value()) > stored::MAX_SETTING_NESTING)
      fail("InvalidValue",
           "the setting " + it.key() + " nests deeper than " + std::to_string(stored::MAX_SETTING_NESTING) + " levels");
}

// Weights the model could not use would silently be replaced by the defaults at every read.
void check_memory_weights(const Json& updates) {
  auto it = updates.find("memory_weights");
  if (it != updates.end() && !it->is_null() && !memory::read_weights(*it))
    fail("InvalidValue", "memory_weights must be null or a list of the model's 17 weights, each within its range");
}

}  // namespace

void check_settings(const Json& updates) {
  check_planner_numbers(updates);
  check_nesting(updates);
  check_memory_weights(updates);
  check_calendar_settings(updates);
}

namespace {

Json update_settings(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& updates = args.at(0);
  if (!updates.is_object()) fail("InvalidValue", "update_settings needs a map of settings");
  check_settings(updates);
  if (updates.contains("auto_start")) autostart::set_autostart(truthy(updates["auto_start"]));
  if (updates.contains("reminder_time")) reminder::apply(updates["reminder_time"]);
  // The new values and the rebuild they call for land together, or not at all.
  database::WriteTransaction tx(store);
  store.update_settings(updates);
  if (updates.contains("max_sessions_per_day") || updates.contains("daily_goal_minutes") ||
      updates.contains("desired_retention") || updates.contains("memory_weights"))
    scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"settings", store.get_settings()}};
}

Json mark_tutorial_done(API& api, const Arguments&) {
  database::Store& store = api.store();
  store.update_settings(Json{{"first_run", false}});
  return Json{{"success", true}};
}

}  // namespace

void register_settings_operations(Registry& registry) {
  registry.add("get_settings", get_settings);
  registry.add("update_settings", update_settings);
  registry.add("mark_tutorial_done", mark_tutorial_done);
}

}  // namespace quillet::api

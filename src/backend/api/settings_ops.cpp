// get_settings, update_settings and mark_tutorial_done.
#include "backend/api/operations.h"
#include "backend/autostart/autostart.h"
#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "common/convert.h"
#include "common/errors.h"

namespace quillet::api {
namespace {

Json get_settings(API&, const Arguments&) {
  Json settings = database::get_settings();
  settings["auto_start_actual"] = autostart::is_autostart_enabled();
  return settings;
}

Json update_settings(API&, const Arguments& args) {
  const Json& updates = args.at(0);
  if (!updates.is_object()) fail("InvalidValue", "update_settings needs a map of settings");
  if (updates.contains("auto_start")) autostart::set_autostart(truthy(updates["auto_start"]));
  database::update_settings(updates);
  if (updates.contains("max_sessions_per_day") || updates.contains("daily_goal_minutes") ||
      updates.contains("desired_retention"))
    scheduler::recalculate_schedule();
  return Json{{"success", true}, {"settings", database::get_settings()}};
}

Json mark_tutorial_done(API&, const Arguments&) {
  database::update_settings(Json{{"first_run", false}});
  return Json{{"success", true}};
}

}  // namespace

void register_settings_operations(Registry& registry) {
  registry.add("get_settings", get_settings);
  registry.add("update_settings", update_settings);
  registry.add("mark_tutorial_done", mark_tutorial_done);
}

}  // namespace quillet::api

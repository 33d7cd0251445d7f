// preview_plan: the plan as a change would make it, before the change is made. The change is
// applied to a copy of the user's data held in memory and the real rebuild runs there; the
// answer sets the outlook of the stored plan beside the outlook of the copy. Nothing is written
// to the user's file.
#include <string>
#include <vector>

#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/outlook.h"
#include "backend/api/settings_checks.h"
#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

// The settings a rebuild reads; a preview may change any of them.
constexpr std::string_view PLANNER_SETTINGS[] = {"desired_retention", "daily_goal_minutes", "max_sessions_per_day",
                                                 "default_session_duration", "memory_weights"};

bool is_planner_setting(std::string_view key) {
  for (std::string_view s : PLANNER_SETTINGS)
    if (s == key) return true;
  return false;
}

// A change to preview, read and checked whole before anything is copied.
struct PlanChanges {
  Json settings = Json::object();                        // planner settings, checked as update_settings checks them
  std::vector<std::string> days_off;                     // extra days off, each a date text
  std::vector<std::pair<std::string, Json>> priorities;  // topic id, new priority as given
};

std::vector<std::string> read_days_off(const Json& value, Date today) {
  if (!value.is_array())
    fail("InvalidValue", "days_off must be a list of dates, not " + std::string(value.type_name()));
  std::vector<std::string> days;
  for (const Json& day : value) days.push_back(planned_date_text(day, "a day off", today));
  return days;
}

// Whether each topic exists is known only on the copy of the data.
std::vector<std::pair<std::string, Json>> read_priorities(const Json& value) {
  std::vector<std::pair<std::string, Json>> out;
  for (auto it = input_map(value, "topics").begin(); it != value.end(); ++it) {
    const Json& change = input_map(it.value(), "the change of topic " + it.key());
    for (auto key = change.begin(); key != change.end(); ++key)
      if (key.key() != "priority") fail("InvalidValue", "a topic's " + key.key() + " cannot be previewed");
    // Checked as update_topic checks a priority, and stored as given like it.
    const Json& priority = required(change, "priority");
    to_whole(priority, "priority");
    out.emplace_back(it.key(), priority);
  }
  return out;
}

PlanChanges read_changes(const Json& value, Date today) {
  const Json& changes = input_map(value, "the changes");
  PlanChanges out;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& key = it.key();
    if (is_planner_setting(key)) {
      out.settings[key] = it.value();
    } else if (key == "days_off") {
      out.days_off = read_days_off(it.value(), today);
    } else if (key == "topics") {
      out.priorities = read_priorities(it.value());
    } else {
      fail("InvalidValue", "'" + key + "' is not a change a preview can show");
    }
  }
  check_settings(out.settings);
  return out;
}

// A day off the preview adds: a whole day, named "Day off" in the days' names of specials.
Json day_off_record(const std::string& day) {
  return Json{{"id", new_uuid4()},     {"name", "Day off"},   {"start_date", day},
              {"end_date", day},       {"date_type", "off"},  {"max_priority", 2},
              {"start_time", nullptr}, {"end_time", nullptr}, {"created_at", now_timestamp()}};
}

Json refusal(const std::string& error) { return Json{{"success", false}, {"error", error}}; }

Json preview_plan(API& api, const Arguments& args) {
  const Date today = quillet::today();
  PlanChanges changes;
  try {
    changes = read_changes(args.at(0), today);
  } catch (const Failure& f) {
    return refusal(f.what());
  }
  // The copy lives in memory, on this thread's connection of a store opened on ":memory:" (every
  // thread would get a database of its own), so all of the preview runs on this thread. Both
  // outlooks are read from the copy: they describe the same moment of the user's data.
  database::Store copy(":memory:");
  api.store().copy_to(copy);
  for (const auto& [id, priority] : changes.priorities)
    if (copy.get_topic(id).is_null()) return refusal("no topic has the id " + id);
  Json current = plan_outlook(copy, today);

  {
    database::WriteTransaction tx(copy);
    if (!changes.settings.empty()) copy.update_settings(changes.settings);
    for (const std::string& day : changes.days_off) copy.add_special_date(day_off_record(day));
    for (const auto& [id, priority] : changes.priorities) copy.update_topic(id, Json{{"priority", priority}});
    scheduler::recalculate_schedule(copy);
    tx.commit();
  }
  return Json{{"success", true}, {"current", std::move(current)}, {"preview", plan_outlook(copy, today)}};
}

}  // namespace

void register_preview_operations(Registry& registry) { registry.add("preview_plan", preview_plan); }

}  // namespace quillet::api

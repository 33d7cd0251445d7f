// The explicit rebuild, the refresh pass, and pinned sessions in a range about to be blocked.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/scheduler/audit.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/workouts.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"

namespace quillet::api {
namespace {

Json recalculate(API& api, const Arguments&) {
  database::Store& store = api.store();
  scheduler::recalculate_schedule(store);
  return {{"success", true}};
}

// Lists the sessions still scheduled that the user placed within the given dates and that the new
// day would not let through. Arguments 0 and 1 are the first and last day, 2 the kind of day
// ("off" unless given) and 3 the priority ceiling, read only for a reduced day.
Json get_manual_conflicts(API& api, const Arguments& args) {
  database::Store& store = api.store();
  // text_or reads a named member of an object, so the bare argument is wrapped in one.
  const std::string start = text_or(Json{{"v", args.at(0)}}, "v");
  const std::string end = text_or(Json{{"v", args.at(1)}}, "v");
  const bool reduced = args.get(2, "off") == "reduced";
  // Only a reduced day lets topics at or above its ceiling through.
  const std::int64_t ceiling = reduced ? to_whole(args.get(3, 2), "max_priority") : 0;
  std::unordered_map<std::string, Json> priority_of;
  // Priorities are kept as stored and converted only when a matching session needs one, so an odd
  // value on an unrelated topic does not matter here.
  for (const Json& t : store.get_all_topics()) priority_of[text_or(t, "id")] = field(t, "priority");
  const std::string today = today_string();
  Json conflicts = Json::array();
  for (const Json& s : store.get_all_sessions()) {
    const std::string reason = text_or(s, "reschedule_reason");
    const std::string date = text_or(s, "scheduled_date");
    if (text_or(s, "status") != "scheduled" || !database::placed_by_user(reason)) continue;
    // Dates are compared as text, which follows the calendar as long as they are written year
    // first with padded month and day. Both ends count, and days before today are dropped even
    // when the range includes them.
    if (date < today || date < start || date > end) continue;
    if (reduced) {
      auto it = priority_of.find(text_or(s, "topic_id"));
      // A session whose topic is not found counts as priority 3: a conflict under a ceiling of 2,
      // let through under a ceiling of 3.
      std::int64_t priority = it == priority_of.end() ? 3 : to_whole(it->second, "priority");
      if (priority <= ceiling) continue;
    }
    conflicts.push_back({{"id", field(s, "id")},
                         {"topic_name", field(s, "topic_name")},
                         {"date", date},
                         {"time", field(s, "scheduled_time")}});
  }
  return conflicts;
}

// Clears the reason that get_manual_conflicts judges a user's placement by, then rebuilds once
// after all the updates. No ids, or an empty list, answers success without a rebuild.
Json release_sessions(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json ids = args.get(0, nullptr);
  if (!ids.is_null() && !ids.is_array()) fail("InvalidValue", "release_sessions needs a list of session ids");
  if (ids.is_null() || ids.empty()) return {{"success", true}, {"released", 0}};
  // Every id is read before the first write, so a bad one releases nothing.
  std::vector<std::string> texts;
  for (const Json& id : ids) texts.push_back(required_id_arg(id, "session id"));
  for (const std::string& id : texts) store.update_session(id, {{"reschedule_reason", nullptr}, {"is_rescheduled", 0}});
  scheduler::recalculate_schedule(store);
  return {{"success", true}, {"released", ids.size()}};
}

// Runs the repairs in order: missed sessions, workouts on blocked days, then an audit, with a
// rebuild and a second audit only if the first found something. Each step adds a report line only
// when it has something to tell.
Json deep_refresh(API& api, const Arguments&) {
  database::Store& store = api.store();
  // One reading of the records for every pass.
  const scheduler::PlanRecords records = scheduler::PlanRecords::stored(store);
  Json report = Json::array();

  Json missed = scheduler::process_missed_sessions(store, records);
  if (!missed["missed"].empty()) {
    std::string line = std::to_string(missed["missed"].size()) + " overdue session(s) rescheduled";
    if (!missed["rescued"].empty()) line += " (" + std::to_string(missed["rescued"].size()) + " brought back today)";
    report.push_back(line);
  }
  Json moves = scheduler::fix_workout_conflicts(store, records);
  if (!moves.empty()) report.push_back(std::to_string(moves.size()) + " workout(s) moved off blocked days");

  Json first = scheduler::audit_schedule(store, records);
  Json problems = first;
  if (!first.empty()) {
    scheduler::recalculate_schedule(store, {.records = records});
    Json second = scheduler::audit_schedule(store, records);
    // The sizes are made signed before subtracting because the second audit may find more than the
    // first. Going from 5 to 2 reports 3 fixed and 2 needing attention; going from 2 to 3 gives -1
    // and no "fixed" line.
    const long long fixed = static_cast<long long>(first.size()) - static_cast<long long>(second.size());
    if (fixed > 0) report.push_back(std::to_string(fixed) + " scheduling issue(s) found and fixed");
    if (!second.empty()) {
      report.push_back(std::to_string(second.size()) + " need your attention");
      problems = second;
    }
  }
  // ok means that nothing had to be reported, so it is false even when every problem found was
  // repaired.
  return {{"ok", report.empty()}, {"report", report}, {"problems", problems}};
}

}  // namespace

void register_plan_operations(Registry& registry) {
  registry.add("recalculate_schedule", recalculate);
  registry.add("get_manual_conflicts", get_manual_conflicts);
  registry.add("release_sessions", release_sessions);
  registry.add("deep_refresh", deep_refresh);
}

}  // namespace quillet::api

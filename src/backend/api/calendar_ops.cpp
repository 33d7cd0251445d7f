// Exams, special dates and study restrictions: every change rebuilds the plan, and a change of
// special dates also moves planned workouts off days that are now closed.
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/workouts.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

Json empty_as_null(const Json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()) ? Json() : v; }

Json add_exam(API&, const Arguments& args) {
  const Json& in = input_map(args.at(0), "the exam");
  Json exam = {{"id", new_uuid4()},
               {"name", required(in, "name")},
               {"subject", value_or(in, "subject", "")},
               {"exam_date", required(in, "exam_date")},
               {"importance", whole_or(value_or(in, "importance", nullptr), 2, "importance")},
               {"topic_ids", value_or(in, "topic_ids", Json::array())},
               {"notes", value_or(in, "notes", "")},
               {"created_at", now_timestamp()}};
  database::add_exam(exam);
  scheduler::recalculate_schedule();
  return {{"success", true}, {"exam", exam}};
}

Json update_exam(API&, const Arguments& args) {
  std::string id = id_text(args.at(0), "exam id");
  Json changes = only_keys(input_map(args.at(1), "the changes"),
                           {"name", "notes", "subject", "exam_date", "topic_ids", "importance"});
  database::update_exam(id, changes);
  scheduler::recalculate_schedule();
  return {{"success", true}};
}

Json delete_exam(API&, const Arguments& args) {
  database::delete_exam(id_text(args.at(0), "exam id"));
  scheduler::recalculate_schedule();
  return {{"success", true}};
}

Json add_special_date(API&, const Arguments& args) {
  const Json& in = input_map(args.at(0), "the special date");
  Json start = required(in, "start_date");
  Json sd = {{"id", new_uuid4()},
             {"name", required(in, "name")},
             {"start_date", start},
             {"end_date", value_or(in, "end_date", start)},
             {"date_type", value_or(in, "date_type", "reduced")},
             {"max_priority", whole_or(value_or(in, "max_priority", nullptr), 2, "max_priority")},
             {"start_time", empty_as_null(value_or(in, "start_time", nullptr))},
             {"end_time", empty_as_null(value_or(in, "end_time", nullptr))},
             {"created_at", now_timestamp()}};
  database::add_special_date(sd);
  scheduler::recalculate_schedule();
  Json moved = scheduler::fix_workout_conflicts();
  return {{"success", true}, {"special_date", sd}, {"workouts_moved", moved.size()}};
}

Json update_special_date(API&, const Arguments& args) {
  std::string id = id_text(args.at(0), "special date id");
  Json changes = only_keys(input_map(args.at(1), "the changes"), {"name", "start_date", "end_date", "date_type",
                                                                   "max_priority", "start_time", "end_time"});
  database::update_special_date(id, changes);
  scheduler::recalculate_schedule();
  Json moved = scheduler::fix_workout_conflicts();
  return {{"success", true}, {"workouts_moved", moved.size()}};
}

Json delete_special_date(API&, const Arguments& args) {
  database::delete_special_date(id_text(args.at(0), "special date id"));
  scheduler::recalculate_schedule();
  return {{"success", true}};
}

Json add_study_restriction(API&, const Arguments& args) {
  const Json& in = input_map(args.at(0), "the restriction");
  Json start = required(in, "start_date");
  Json end = empty_as_null(value_or(in, "end_date", nullptr));
  Json r = {{"id", new_uuid4()},
            {"name", value_or(in, "name", "")},
            {"scope", value_or(in, "scope", "subject")},
            {"subject", value_or(in, "subject", nullptr)},
            {"topic_id", value_or(in, "topic_id", nullptr)},
            {"topic_name", value_or(in, "topic_name", nullptr)},
            {"start_date", start},
            {"end_date", end.is_null() ? start : end},
            {"created_at", now_timestamp()}};
  database::add_study_restriction(r);
  scheduler::recalculate_schedule();
  return {{"success", true}, {"restriction", r}};
}

Json delete_study_restriction(API&, const Arguments& args) {
  database::delete_study_restriction(id_text(args.at(0), "restriction id"));
  scheduler::recalculate_schedule();
  return {{"success", true}};
}

}  // namespace

void register_calendar_operations(Registry& registry) {
  registry.add("add_exam", add_exam);
  registry.add("update_exam", update_exam);
  registry.add("delete_exam", delete_exam);
  registry.add("get_special_dates", [](API&, const Arguments&) { return database::get_all_special_dates(); });
  registry.add("add_special_date", add_special_date);
  registry.add("update_special_date", update_special_date);
  registry.add("delete_special_date", delete_special_date);
  registry.add("get_study_restrictions", [](API&, const Arguments&) { return database::get_all_study_restrictions(); });
  registry.add("add_study_restriction", add_study_restriction);
  registry.add("delete_study_restriction", delete_study_restriction);
}

}  // namespace quillet::api

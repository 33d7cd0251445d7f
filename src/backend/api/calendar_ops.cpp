// Exams, special dates and study restrictions: every change rebuilds the plan, and a change of
// special dates also moves planned workouts off days that are now closed.
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/stored_values.h"
#include "backend/database/database.h"
#include "backend/scheduler/progress.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/workouts.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

Json empty_as_null(const Json& v) {
  return v.is_null() || (v.is_string() && v.get<std::string>().empty()) ? Json() : v;
}

// A whole-number input: the fallback only when the key is absent; a present value that is not
// a whole number (null included) is a failure.
std::int64_t whole_input(const Json& in, std::string_view key, std::int64_t fallback) {
  auto it = in.find(key);
  return it == in.end() ? fallback : to_whole(*it, key);
}

// Edits keep their values as given, but a ceiling or an importance that is not a whole number
// would make every later rebuild fail, so it is refused before anything is written.
Json checked_changes(Json changes, std::string_view number_key) {
  if (auto it = changes.find(number_key); it != changes.end() && !it->is_null()) to_whole(*it, number_key);
  return changes;
}

// Storage reads an exam's topic_ids back as JSON: a text that is not JSON would make every
// later read of the exams (and so every rebuild) fail, and a nested list would make every later
// backup unreadable, so either is refused before anything is written.
const Json& checked_topic_ids(const Json& in) {
  auto it = in.find("topic_ids");
  if (it != in.end() && !stored::topic_ids_allowed(*it))
    fail("InvalidValue",
         "topic_ids must be a flat list of topic ids, not " + to_json_text(*it, JsonForm::backup).substr(0, 200));
  return in;
}

// Dates of the records of this file: a real YYYY-MM-DD day within reach of today, so that every
// later read and rebuild can use them. A special date's end may also be the empty text, which
// covers no day.
Json checked_date(const Json& value, std::string_view what, bool empty_allowed = false) {
  if (empty_allowed && value.is_string() && value.get_ref<const std::string&>().empty()) return value;
  planned_date_text(value, what, quillet::today());
  return value;
}

Json checked_dates(Json changes, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (auto it = changes.find(key); it != changes.end()) checked_date(*it, key, key == "end_date");
  return changes;
}

// Every exam with the days until it, whether it is past, and its readiness.
Json exams_with_readiness(database::Store& store, Date today) {
  Json exams = store.get_all_exams();
  // Read once for all exams, of the topics only their memory columns; readiness counts only the
  // reviews planned from today on.
  const std::vector<scheduler::PlanTopic> topics =
      scheduler::read_topics(store.get_topic_memory(), scheduler::PlanSettings{});
  const scheduler::PlannedReviews planned(store.get_planned_reviews(format_date(today)));
  for (Json& exam : exams) {
    const Json& date_value = field(exam, "exam_date");
    std::optional<Date> date = date_value.is_string() ? parse_date(date_value.get<std::string>()) : std::nullopt;
    Json days_until = date ? Json(days_between(today, *date)) : Json(nullptr);
    const bool is_past = date && days_between(today, *date) < 0;
    Json readiness = nullptr;
    if (!is_past) {
      std::optional<std::int64_t> r = scheduler::exam_readiness(store, exam, topics, planned);
      if (r) readiness = *r;
    }
    exam["days_until"] = days_until;
    exam["is_past"] = is_past;
    exam["readiness"] = readiness;
  }
  return exams;
}

// Kept until the file changes (or the day does): the readiness reads every topic.
Json get_exams(API& api, const Arguments&) {
  database::Store& store = api.store();
  const Date today = quillet::today();
  return store.cached_answer("get_exams " + format_date(today), [&] { return exams_with_readiness(store, today); });
}

Json add_exam(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& in = checked_topic_ids(input_map(args.at(0), "the exam"));
  Json exam = {{"id", new_uuid4()},
               {"name", required(in, "name")},
               {"subject", value_or(in, "subject", "")},
               {"exam_date", checked_date(required(in, "exam_date"), "exam_date")},
               {"importance", whole_input(in, "importance", 2)},
               {"topic_ids", value_or(in, "topic_ids", Json::array())},
               {"notes", value_or(in, "notes", "")},
               {"created_at", now_timestamp()}};
  store.add_exam(exam);
  scheduler::recalculate_schedule(store);
  return {{"success", true}, {"exam", exam}};
}

Json update_exam(API& api, const Arguments& args) {
  database::Store& store = api.store();
  std::string id = required_id_arg(args.at(0), "exam id");
  Json changes = checked_changes(only_keys(input_map(args.at(1), "the changes"),
                                           {"name", "notes", "subject", "exam_date", "topic_ids", "importance"}),
                                 "importance");
  store.update_exam(id, checked_topic_ids(checked_dates(std::move(changes), {"exam_date"})));
  scheduler::recalculate_schedule(store);
  return {{"success", true}};
}

Json delete_exam(API& api, const Arguments& args) {
  database::Store& store = api.store();
  store.delete_exam(required_id_arg(args.at(0), "exam id"));
  scheduler::recalculate_schedule(store);
  return {{"success", true}};
}

Json add_special_date(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& in = input_map(args.at(0), "the special date");
  Json start = checked_date(required(in, "start_date"), "start_date");
  Json sd = {{"id", new_uuid4()},
             {"name", required(in, "name")},
             {"start_date", start},
             {"end_date", checked_date(value_or(in, "end_date", start), "end_date", true)},
             {"date_type", value_or(in, "date_type", "reduced")},
             {"max_priority", whole_input(in, "max_priority", 2)},
             {"start_time", empty_as_null(value_or(in, "start_time", nullptr))},
             {"end_time", empty_as_null(value_or(in, "end_time", nullptr))},
             {"created_at", now_timestamp()}};
  store.add_special_date(sd);
  scheduler::recalculate_schedule(store);
  Json moved = scheduler::fix_workout_conflicts(store);
  return {{"success", true}, {"special_date", sd}, {"workouts_moved", moved.size()}};
}

// Entries of a busy calendar change only with that calendar (refresh, removal).
bool from_busy_calendar(database::Store& store, const std::string& id) {
  for (const Json& sd : store.get_all_special_dates())
    if (sd["id"] == id) return sd.value("busy_calendar_id", Json()).is_string();
  return false;
}
Json read_only() {
  return {{"success", false}, {"error", "this entry comes from a busy calendar and changes with it"}};
}

Json update_special_date(API& api, const Arguments& args) {
  database::Store& store = api.store();
  std::string id = required_id_arg(args.at(0), "special date id");
  if (from_busy_calendar(store, id)) return read_only();
  Json changes = checked_changes(
      only_keys(input_map(args.at(1), "the changes"),
                {"name", "start_date", "end_date", "date_type", "max_priority", "start_time", "end_time"}),
      "max_priority");
  store.update_special_date(id, checked_dates(std::move(changes), {"start_date", "end_date"}));
  scheduler::recalculate_schedule(store);
  Json moved = scheduler::fix_workout_conflicts(store);
  return {{"success", true}, {"workouts_moved", moved.size()}};
}

Json delete_special_date(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::string id = required_id_arg(args.at(0), "special date id");
  if (from_busy_calendar(store, id)) return read_only();
  store.delete_special_date(id);
  scheduler::recalculate_schedule(store);
  return {{"success", true}};
}

Json add_study_restriction(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& in = input_map(args.at(0), "the restriction");
  Json start = checked_date(required(in, "start_date"), "start_date");
  Json end = empty_as_null(value_or(in, "end_date", nullptr));
  if (!end.is_null()) checked_date(end, "end_date");
  Json r = {{"id", new_uuid4()},
            {"name", value_or(in, "name", "")},
            {"scope", value_or(in, "scope", "subject")},
            {"subject", value_or(in, "subject", nullptr)},
            {"topic_id", value_or(in, "topic_id", nullptr)},
            {"topic_name", value_or(in, "topic_name", nullptr)},
            {"start_date", start},
            {"end_date", end.is_null() ? start : end},
            {"created_at", now_timestamp()}};
  store.add_study_restriction(r);
  scheduler::recalculate_schedule(store);
  return {{"success", true}, {"restriction", r}};
}

Json delete_study_restriction(API& api, const Arguments& args) {
  database::Store& store = api.store();
  store.delete_study_restriction(required_id_arg(args.at(0), "restriction id"));
  scheduler::recalculate_schedule(store);
  return {{"success", true}};
}

}  // namespace

void register_calendar_operations(Registry& registry) {
  registry.add("get_exams", get_exams);
  // The light read for pages that only mark the exams' days: the records without the figures.
  registry.add("get_exam_dates", [](API& api, const Arguments&) { return api.store().get_all_exams(); });
  registry.add("add_exam", add_exam);
  registry.add("update_exam", update_exam);
  registry.add("delete_exam", delete_exam);
  registry.add("get_special_dates", [](API& api, const Arguments&) { return api.store().get_all_special_dates(); });
  registry.add("add_special_date", add_special_date);
  registry.add("update_special_date", update_special_date);
  registry.add("delete_special_date", delete_special_date);
  registry.add("get_study_restrictions",
               [](API& api, const Arguments&) { return api.store().get_all_study_restrictions(); });
  registry.add("add_study_restriction", add_study_restriction);
  registry.add("delete_study_restriction", delete_study_restriction);
}

}  // namespace quillet::api

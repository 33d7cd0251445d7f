// Topics and subject colours: get_topics, add_topic, update_topic, delete_topic and
// update_subject_color.
#include <algorithm>

#include "backend/api/constants.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/replan.h"
#include "common/convert.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/rounding.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

constexpr std::int64_t EXAM_PRESSURE_DAYS = 14;

// The subject colours map of the settings. Stored JSON text is parsed; an absent or empty value
// is an empty map; anything else that is no map is a failure, so that the map is never
// overwritten with less than it held.
Json subject_colors(const Json& settings) {
  Json value = field(settings, "subject_colors");
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return Json::object();
    auto parsed = try_parse_json(text);
    if (!parsed) fail("InvalidJSON", "the setting subject_colors is not JSON: " + text);
    value = std::move(*parsed);
  }
  if (!truthy(value)) return Json::object();
  if (!value.is_object()) fail("InvalidValue", "the setting subject_colors is not a map: " + value.dump());
  return value;
}

// A session length as add_topic stores it: null when absent, empty or 0 (the setting's length
// then applies), else a whole number of minutes within the bounds the planner can add up.
Json session_length(const Json& value) {
  if (!truthy(value)) return nullptr;
  const std::int64_t minutes = to_whole(value, "session_duration");
  if (minutes == 0) return nullptr;
  return stored_whole_in(value, "session_duration", MIN_MINUTES, MAX_MINUTES);
}

// The light read of the topics for pages that only name, group or paint them: no memory figures.
Json get_topic_names(API& api, const Arguments&) { return api.store().get_topic_labels(); }
std::string get_topic_names_text(API& api, const Arguments&) { return api.store().topic_labels_text(); }
Json get_topic_subjects(API& api, const Arguments&) { return api.store().get_topic_subjects(); }

// The topic's stored columns that its figures are made of.
const std::vector<std::string> FIGURE_COLUMNS = {
    "id",         "name",        "subject",  "priority",    "session_duration", "stability",
    "difficulty", "ease_factor", "interval", "repetitions", "last_review_date"};

// What get_topics shows of a topic beside its stored columns, from the columns it is made of: its
// memory level, its stability rounded for display (in place of the stored one), its recall today
// and whether an exam of the next two weeks bears on it.
Json topic_figures(const Json& topic, Date today, double k, const std::vector<scheduler::PlanExam>& exams) {
  auto state = memory::state_of(topic);
  std::optional<double> s;
  if (state && state->stability != 0.0) s = state->stability;
  const memory::Level level = memory::level_info(s, repetitions_of(topic));
  // Recall comes from the stored stability, before the view rounds it for display.
  std::optional<Date> last = s ? last_review_of(topic) : std::nullopt;
  Json retention =
      last ? Json(static_cast<std::int64_t>(round_half_even(recall_on(topic, today, k) * 100.0))) : Json(nullptr);
  const scheduler::PlanTopic plan_topic = scheduler::PlanTopic::fields_of(topic, scheduler::PlanSettings{});
  Json figures = Json::object();
  figures["level"] = std::string(level.name);
  figures["level_tier"] = level.tier;
  figures["stability"] = s ? Json(round_to(*s, 1)) : Json(nullptr);
  figures["retention"] = std::move(retention);
  figures["exam_pressure"] = scheduler::exam_pressure(plan_topic, exams, today, EXAM_PRESSURE_DAYS);
  return figures;
}

Json get_topics(API& api, const Arguments&) {
  database::Store& store = api.store();
  database::ReadTransaction snapshot(store);
  const Date today = quillet::today();
  const double k = memory::calibration_of(store.get_settings());
  const std::vector<scheduler::PlanExam> exams = scheduler::read_exams(store.get_all_exams());
  Json topics = store.get_all_topics();
  for (Json& topic : topics) {
    const Json figures = topic_figures(topic, today, k, exams);
    for (auto it = figures.begin(); it != figures.end(); ++it) topic[it.key()] = it.value();
  }
  return topics;
}

// The same answer written from the rows, without a record per topic.
std::string get_topics_text(API& api, const Arguments&) {
  database::Store& store = api.store();
  database::ReadTransaction snapshot(store);
  const Date today = quillet::today();
  const double k = memory::calibration_of(store.get_settings());
  const std::vector<scheduler::PlanExam> exams = scheduler::read_exams(store.get_all_exams());
  return store.topics_text(FIGURE_COLUMNS, [&](const Json& topic) { return topic_figures(topic, today, k, exams); });
}

Json add_topic(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& data = input_map(args.at(0), "data");
  // Everything is read and checked before anything is written.
  const std::string& name = text_arg(required(data, "name"), "name");
  const std::string subject = data.contains("subject") ? text_arg(data.at("subject"), "subject") : "General";
  const std::int64_t priority = data.contains("priority") ? to_whole(data.at("priority"), "priority") : 3;
  Json description =
      data.contains("description") ? optional_text_arg(data.at("description"), "description", false) : Json("");
  const Json duration = session_length(field(data, "session_duration"));

  database::WriteTransaction tx(store);
  const Json settings = store.get_settings();
  Json colors = subject_colors(settings);
  if (!colors.contains(subject)) {
    colors[subject] = std::string(PALETTE[(colors.size()) % PALETTE.size()]);
    store.update_settings(Json{{"subject_colors", colors}});
  }
  Json topic = {{"id", new_uuid4()},
                {"name", name},
                {"subject", subject},
                {"priority", priority},
                {"description", std::move(description)},
                {"color", colors[subject]},
                {"ease_factor", 2.5},
                {"interval", 1},
                {"repetitions", 0},
                {"next_review_date", nullptr},
                {"session_duration", duration},
                {"created_at", now_timestamp()}};
  store.add_topic(topic);
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"topic", topic}};
}

Json update_topic(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json changes =
      only_keys(input_map(args.at(1), "data"), {"name", "subject", "priority", "description", "session_duration"});
  // Stored as given, once each value is known to read back as what its column holds.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    if (key == "name" || key == "subject")
      text_arg(value, key);
    else if (key == "priority")
      to_whole(value, key);
    else if (key == "description")
      optional_text_arg(value, key, false);
    else if (truthy(value) && to_whole(value, key) != 0)  // session_duration; 0 means the setting's
      stored_whole_in(value, key, MIN_MINUTES, MAX_MINUTES);
  }
  const bool replan = changes.contains("priority") || changes.contains("session_duration");
  database::WriteTransaction tx(store);
  if (id) store.update_topic(*id, changes);
  if (replan) scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}};
}

// Also answers the topic and its sessions exactly as they were stored, so that an undo
// (restore_topic) brings back the full-precision memory state rather than the rounded view.
Json delete_topic(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  Json topic = nullptr, sessions = Json::array();
  if (id) {
    topic = store.get_topic(*id);
    sessions = store.get_sessions_for_topic(*id);
    store.delete_topic(*id);
  }
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"topic", topic}, {"sessions", sessions}};
}

Json update_subject_color(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::string subject = text_arg(args.at(0), "subject");
  const std::string color = text_arg(args.at(1), "color");
  database::WriteTransaction tx(store);
  Json colors = subject_colors(store.get_settings());
  colors[subject] = color;
  store.update_settings(Json{{"subject_colors", colors}});
  for (const Json& topic : store.get_all_topics())
    if (field(topic, "subject") == subject) store.update_topic(text_or(topic, "id"), Json{{"color", color}});
  tx.commit();
  return Json{{"success", true}};
}

}  // namespace

void register_topic_operations(Registry& registry) {
  registry.add("get_topics", get_topics, get_topics_text);
  registry.add("get_topic_names", get_topic_names, get_topic_names_text);
  registry.add("get_topic_subjects", get_topic_subjects);
  registry.add("add_topic", add_topic);
  registry.add("update_topic", update_topic);
  registry.add("delete_topic", delete_topic);
  registry.add("update_subject_color", update_subject_color);
}

}  // namespace quillet::api

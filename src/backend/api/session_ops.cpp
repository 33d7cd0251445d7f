// Actions on review sessions: complete_session (and its undo, undo_completion), skip_session,
// unskip_session, schedule_manual_session, delete_session, reschedule_session, set_session_time,
// check_missed_sessions, restore_topic and restore_session.
//
// Each operation that writes more than once runs in one write transaction, after checking its
// arguments: a call either lands whole or, when it fails, leaves the data as it found it.
#include <algorithm>
#include <cmath>
#include <set>

#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/recent_completions.h"
#include "backend/api/session_timer.h"
#include "backend/api/stored_values.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/memory/memory.h"
#include "backend/memory/weights.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/replan.h"
#include "common/convert.h"
#include "common/errors.h"
#include "common/rounding.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

// The session with the given id, or null. An id that is no text names no session.
Json find_session(database::Store& store, const std::optional<std::string>& id) {
  return id ? store.get_session(*id) : Json(nullptr);
}

Json failure(const char* error = nullptr) {
  Json out = {{"success", false}};
  if (error) out["error"] = error;
  return out;
}

std::int64_t interval_of(double stability) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(round_half_even(stability)));
}

// What a completion overwrites, and so what its undo puts back.
const std::initializer_list<std::string_view> SESSION_REVIEW_FIELDS = {
    "status", "completed_date", "rating", "actual_duration", "notes", "timer_started_at", "timer_seconds"};
const std::initializer_list<std::string_view> TOPIC_REVIEW_FIELDS = {"stability",   "difficulty",       "interval",
                                                                     "repetitions", "last_review_date", "last_rating"};

Json review_fields(const Json& record, std::initializer_list<std::string_view> keys) {
  Json out = Json::object();
  for (std::string_view key : keys) out[std::string(key)] = field(record, key);
  return out;
}

// The topic's sessions of `before` that are gone from `after` (the completion's replan removed them).
Json removed_sessions(const Json& before, const Json& after, const std::string& completed_id) {
  std::set<std::string> kept;
  for (const Json& s : after) kept.insert(text_or(s, "id"));
  Json out = Json::array();
  for (const Json& s : before) {
    const std::string id = text_or(s, "id");
    if (id != completed_id && !kept.count(id)) out.push_back(s);
  }
  return out;
}

// Whether a session's study timer runs or has run.
bool is_timed(const Json& session, const LocalDateTime& now) { return timer::state_of(session, now).started; }

Json complete_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const std::int64_t rating = to_whole(args.at(1), "rating");
  const Json notes = optional_text_arg(args.get(2, ""), "notes", false);
  // The minutes studied, as the student gives them; null when not given.
  Json duration = args.get(3);
  if (!duration.is_null()) duration = whole_in(duration, "actual_duration", 0, MAX_MINUTES);

  database::WriteTransaction tx(store);
  const Json session = find_session(store, id);
  if (session.is_null()) return failure("Session not found");
  const std::string topic_id = text_or(session, "topic_id");
  const LocalDateTime now = local_now();
  const Date today = now.date;
  const std::string today_text = format_date(today);

  // The study timer ends with the review; the minutes it measured are the review's length unless
  // the student gave another.
  const timer::State timed = timer::state_of(session, now);
  const std::string completed_at = now_timestamp();
  Json changes = {{"status", "completed"}, {"completed_date", completed_at}, {"rating", rating}, {"notes", notes}};
  if (!duration.is_null())
    changes["actual_duration"] = duration;
  else if (timed.seconds > 0)
    changes["actual_duration"] = timer::minutes_of(timed.seconds);
  changes.update(timer::halted(timed));
  store.update_session(*id, changes);
  const Json topic = store.get_topic(topic_id);
  if (topic.is_null()) {
    tx.commit();
    return Json{{"success", true}};
  }
  const Json sessions_before = store.get_sessions_for_topic(topic_id);
  // An undo brings the timer back paused at what it had measured.
  Json session_before = review_fields(session, SESSION_REVIEW_FIELDS);
  session_before.update(timer::halted(timed));
  Json previous = {{"session_id", *id},
                   {"topic_id", topic_id},
                   {"completed_date", completed_at},
                   {"session", std::move(session_before)},
                   {"topic", review_fields(topic, TOPIC_REVIEW_FIELDS)},
                   {"memory_calibration", nullptr}};

  const int grade = memory::grade_from_rating(static_cast<double>(rating));
  const auto state = memory::state_of(topic);
  const std::optional<Date> last = last_review_of(topic);
  const double elapsed = last ? static_cast<double>(std::max<long long>(0, days_between(*last, today))) : 0.0;
  const Json settings = store.get_settings();
  const double k = memory::calibration_of(settings);
  std::optional<double> d, s;
  if (state) {
    d = state->difficulty;
    s = state->stability;
  }
  const memory::MemoryState next = memory::update_memory(d, s, elapsed, grade, k, memory::weights_of(settings));
  const std::int64_t repetitions = grade == 1 ? 0 : saturating_add(repetitions_of(topic).value_or(0), 1);

  if (s && last) {
    const double predicted = memory::retrievability(elapsed, *s * k);
    const double stepped = memory::calibration_step(k, predicted, grade >= 2);
    previous["memory_calibration"] = field(settings, "memory_calibration");
    store.update_settings(Json{{"memory_calibration", round_to(stepped, 4)}});
  }
  const std::int64_t interval = interval_of(next.stability);
  store.update_topic(topic_id, Json{{"stability", round_to(next.stability, 4)},
                                    {"difficulty", round_to(next.difficulty, 4)},
                                    {"interval", interval},
                                    {"repetitions", repetitions},
                                    {"last_review_date", today_text},
                                    {"last_rating", rating}});

  // The topic is not reviewed twice today by plan: its other automatic sessions of today go
  // (the topic's sessions were read after this one's completion and before any other change),
  // except one the student is timing.
  for (const Json& other : sessions_before) {
    if (field(other, "scheduled_date") != today_text || field(other, "id") == *id) continue;
    if (field(other, "status") != "scheduled" || database::committed_reason(field(other, "reschedule_reason")))
      continue;
    if (is_timed(other, now)) continue;
    store.delete_session(text_or(other, "id"));
  }

  scheduler::recalculate_schedule(store, {.only_topic = topic_id});

  // The first planned session of the topic in date order; sessions of one date share the date,
  // so the time that orders them does not matter here.
  Json next_review = nullptr;
  const Json sessions_after = store.get_sessions_for_topic(topic_id);
  for (const Json& other : sessions_after) {
    const Json& date = field(other, "scheduled_date");
    if (field(other, "status") == "scheduled" && (next_review.is_null() || date < next_review)) next_review = date;
  }
  previous["removed_sessions"] = removed_sessions(sessions_before, sessions_after, *id);
  const memory::Level level = memory::level_info(next.stability, repetitions);
  tx.commit();
  recent_completions::remember(*id, previous);
  return Json{{"success", true},
              {"next_review", next_review},
              {"new_interval", interval},
              {"level", std::string(level.name)},
              {"level_tier", level.tier},
              {"stability", round_to(next.stability, 1)},
              {"previous", std::move(previous)}};
}

// The session values a completion overwrote, checked as a restored session's.
void check_review_fields(const Json& old_session, const Json& old_topic) {
  const Json session_fields = only_keys(old_session, SESSION_REVIEW_FIELDS);
  stored::check_record("sessions", session_fields);
  const Json& status = field(session_fields, "status");
  if (!(status == "scheduled" || status == "completed" || status == "missed" || status == "skipped"))
    fail("InvalidValue", "previous.session.status is no status of a session: " + status.dump());
  stored::check_record("topics", only_keys(old_topic, TOPIC_REVIEW_FIELDS));
}

// A session the completion removed: one of the planner's scheduled sessions of the topic.
void check_removed_session(const Json& s, const std::string& topic_id) {
  stored::check_record("sessions", s);
  if (field(s, "topic_id") != topic_id || field(s, "status") != "scheduled" ||
      database::committed_reason(field(s, "reschedule_reason")))
    fail("InvalidValue", "a record of previous.removed_sessions is no planned session of the topic");
}

// Takes back one completion with the `previous` map its answer carried: the session's status,
// rating, completion date, duration and notes, the topic's memory and review fields, the
// calibration factor, and the topic's plan as it stood (the planner's sessions the completion
// placed go, the ones it removed come back with their ids). The plan is put back rather than
// computed again, so that it is exactly the plan the user saw before the rating.
//
// Only a map equal to the one this process recorded for the completion is trusted to name
// removed sessions. Without that record (the completion was made by another process) the values
// are checked as any restored record's, the removed sessions are left out and the topic is
// planned anew.
Json undo_completion(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json& previous = input_map(args.at(1), "previous");
  const Json& old_session = input_map(required(previous, "session"), "previous.session");
  const Json& old_topic = input_map(required(previous, "topic"), "previous.topic");
  const Json& removed = required(previous, "removed_sessions");
  if (!removed.is_array()) fail("InvalidValue", "previous.removed_sessions must be a list");
  for (const Json& s : removed) input_map(s, "a record of previous.removed_sessions");
  const Json& calibration = value_or(previous, "memory_calibration", nullptr);
  if (!calibration.is_null() && !(calibration.is_number() && std::isfinite(calibration.get<double>())))
    fail("InvalidValue", "previous.memory_calibration must be a number or null");
  check_review_fields(old_session, old_topic);

  database::WriteTransaction tx(store);
  const Json session = find_session(store, id);
  if (session.is_null()) return failure("Session not found");
  if (field(session, "status") != "completed")
    return failure("This review is not completed, so there is nothing to undo");
  const std::string topic_id = text_or(session, "topic_id");
  const bool belongs = field(previous, "session_id") == *id && field(previous, "topic_id") == topic_id &&
                       field(previous, "completed_date") == field(session, "completed_date") &&
                       std::all_of(removed.begin(), removed.end(), [&](const Json& s) {
                         return field(s, "topic_id") == topic_id && field(s, "id") != *id;
                       });
  if (!belongs) return failure("This undo belongs to another review");
  const std::optional<Json> recorded = recent_completions::recall(*id);
  if (recorded && !recent_completions::same_map(previous, *recorded))
    return failure("This undo belongs to another review");
  if (!recorded) {
    for (const Json& s : removed) check_removed_session(s, topic_id);
    if (!calibration.is_null() &&
        (calibration.get<double>() < memory::CALIB_MIN || calibration.get<double>() > memory::CALIB_MAX))
      fail("InvalidValue", "previous.memory_calibration lies outside the calibration's range");
  }
  if (store.get_topic(topic_id).is_null()) return failure("The topic of this review no longer exists");

  store.update_session(*id, only_keys(old_session, SESSION_REVIEW_FIELDS));
  store.update_topic(topic_id, only_keys(old_topic, TOPIC_REVIEW_FIELDS));
  if (!calibration.is_null()) store.update_settings(Json{{"memory_calibration", calibration}});
  for (const Json& other : store.get_sessions_for_topic(topic_id)) {
    if (field(other, "id") == *id || field(other, "status") != "scheduled") continue;
    if (!database::committed_reason(field(other, "reschedule_reason"))) store.delete_session(text_or(other, "id"));
  }
  if (recorded)
    for (const Json& s : removed) store.restore_session(s);
  else
    scheduler::recalculate_schedule(store, {.only_topic = topic_id});
  tx.commit();
  recent_completions::forget(*id);
  return Json{{"success", true}};
}

Json skip_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  const Json session = find_session(store, id);
  if (session.is_null()) return failure();
  Json changes = {{"status", "skipped"}};
  changes.update(timer::halted(timer::state_of(session, local_now())));  // a skipped review is not timed on
  store.update_session(*id, changes);
  const Json topic = store.get_topic(text_or(session, "topic_id"));
  if (topic.is_null()) {
    tx.commit();
    return Json{{"success", true}, {"rescheduled_to", nullptr}};
  }
  const std::string to = scheduler::reschedule_one(store, topic, text_or(session, "scheduled_date"));
  tx.commit();
  return Json{{"success", true}, {"rescheduled_to", to}};
}

Json unskip_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  const Json session = find_session(store, id);
  if (session.is_null()) return failure();
  const Json& date = field(session, "scheduled_date");
  // The forward sessions this session's skip created; a completed one stays.
  for (const Json& other : store.get_sessions_for_topic(text_or(session, "topic_id"))) {
    if (field(other, "id") == *id) continue;
    if (field(other, "status") == "scheduled" && field(other, "reschedule_reason") == "skipped" &&
        field(other, "original_date") == date)
      store.delete_session(text_or(other, "id"));
  }
  Json updates = {{"status", "scheduled"}};
  const Json& reason = field(session, "reschedule_reason");
  if (!(database::placed_by_user(reason) || reason == database::REASON_MISSED)) {
    updates["is_rescheduled"] = 0;
    updates["reschedule_reason"] = nullptr;
  }
  const std::string today_text = today_string();
  if (date.is_string() && date.get_ref<const std::string&>() < today_text) updates["scheduled_date"] = today_text;
  store.update_session(*id, updates);
  tx.commit();
  return Json{{"success", true}};
}

Json schedule_manual_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> topic_id = id_arg(args.at(0));
  const std::string date = planned_date_text(args.at(1), "date_str", quillet::today());
  const Json time = optional_text_arg(args.get(2), "time_str", false);

  database::WriteTransaction tx(store);
  const Json topic = topic_id ? store.get_topic(*topic_id) : Json(nullptr);
  const Json settings = store.get_settings();
  if (topic.is_null()) return failure("Topic not found");
  const scheduler::PlanTopic plan_topic =
      scheduler::PlanTopic::from_json(topic, scheduler::PlanSettings::from_json(settings));
  Json session = {{"id", new_uuid4()},
                  {"topic_id", *topic_id},
                  {"topic_name", field(topic, "name")},
                  {"subject", field(topic, "subject").is_null() ? Json("") : field(topic, "subject")},
                  {"scheduled_date", date},
                  {"scheduled_time", time},
                  {"scheduled_duration", plan_topic.duration.get()},
                  {"status", "scheduled"},
                  {"is_rescheduled", 0},
                  {"original_date", date},
                  {"reschedule_reason", "extra"},
                  {"created_at", now_timestamp()}};
  store.add_session(session);
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"session", session}};
}

Json delete_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  if (auto id = id_arg(args.at(0))) store.delete_session(*id);
  return Json{{"success", true}};
}

Json reschedule_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const std::string date = planned_date_text(args.at(1), "date_str", quillet::today());
  const Json time = optional_text_arg(args.get(2), "time_str", true);
  database::WriteTransaction tx(store);
  if (id)
    store.update_session(*id, Json{{"scheduled_date", date},
                                   {"scheduled_time", time},
                                   {"is_rescheduled", 1},
                                   {"reschedule_reason", "manual"}});
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}};
}

Json set_session_time(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json time = optional_text_arg(args.at(1), "time_str", true);
  if (id) store.update_session(*id, Json{{"scheduled_time", time}});
  return Json{{"success", true}};
}

Json check_missed_sessions(API& api, const Arguments&) {
  database::Store& store = api.store();
  const Json result = scheduler::process_missed_sessions(store);
  const std::string today_text = today_string();
  const Json& rescued = result.at("rescued");
  std::int64_t today_count = 0;
  Json names = Json::array();
  Json moved = Json::array();  // each caught-up session's topic and new day, for the pages to name
  for (const Json& r : rescued) {
    if (field(r, "to") == today_text) ++today_count;
    names.push_back(field(r, "topic_name"));
    moved.push_back(Json{{"topic_name", field(r, "topic_name")}, {"to", field(r, "to")}});
  }
  const auto total = static_cast<std::int64_t>(rescued.size());
  return Json{{"count", static_cast<std::int64_t>(result.at("missed").size())},
              {"rescued", total},
              {"rescued_today", today_count},
              {"rescued_later", total - today_count},
              {"names", names},
              {"moved", moved}};
}

// A record brought back by an undo: every value one its column may hold, or the record would
// break the reads and rebuilds that meet it.
const Json& restorable(std::string_view table, const Json& value, std::string_view what) {
  stored::check_record(table, input_map(value, what));
  return value;
}

Json restore_topic(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& topic = restorable("topics", args.at(0), "topic_data");
  const Json sessions = args.get(1);
  if (!sessions.is_null() && !sessions.is_array()) fail("InvalidValue", "sessions_data must be a list or null");
  for (const Json& s : sessions) restorable("sessions", s, "a record of sessions_data");
  database::WriteTransaction tx(store);
  store.restore_topic(topic);
  for (const Json& s : sessions) store.restore_session(s);
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}};
}

Json restore_session(API& api, const Arguments& args) {
  database::Store& store = api.store();
  store.restore_session(restorable("sessions", args.at(0), "session_data"));
  return Json{{"success", true}};
}

}  // namespace

void register_session_operations(Registry& registry) {
  registry.add("complete_session", complete_session);
  registry.add("undo_completion", undo_completion);
  registry.add("skip_session", skip_session);
  registry.add("unskip_session", unskip_session);
  registry.add("schedule_manual_session", schedule_manual_session);
  registry.add("delete_session", delete_session);
  registry.add("reschedule_session", reschedule_session);
  registry.add("set_session_time", set_session_time);
  registry.add("check_missed_sessions", check_missed_sessions);
  registry.add("restore_topic", restore_topic);
  registry.add("restore_session", restore_session);
}

}  // namespace quillet::api

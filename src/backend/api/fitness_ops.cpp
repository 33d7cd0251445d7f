// The fitness planner: sports, their workouts and exercises. Completing a workout of a sport
// that plans its workouts adds the next one (spaced by the SM-2 step on the reported
// difficulty); skipping moves the one workout to the next open day. Study sessions are never
// touched or replanned from here.
//
// Every input is read and checked before anything is written, so a refused call leaves
// nothing behind.
#include <algorithm>

#include "backend/api/constants.h"
#include "backend/api/fitness.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/scheduler/workouts.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

constexpr const char* DEFAULT_ICON = "\U0001F4AA";  // flexed biceps
constexpr std::int64_t MAX_DIFFICULTY = 10;

// A free-text field: a text, or null kept as null.
Json note_arg(const Json& value, std::string_view what) { return optional_text_arg(value, what, false); }

// An exercise's optional amount as add_fitness_exercise stores it: null when absent, empty or 0.
// Sets and minutes are whole numbers; repetitions, weight and distance are free text (a number
// is kept as its text, as the text column would store it).
Json amount_whole(const Json& value, std::string_view what) {
  if (!truthy(value)) return nullptr;
  const std::int64_t n = whole_arg(value, what);
  // A value that passed the truthy test can still read as 0; it is stored as null too, so "no
  // amount" has one form.
  return n == 0 ? Json(nullptr) : Json(n);
}
Json amount_text(const Json& value, std::string_view what) {
  if (!truthy(value)) return nullptr;
  if (value.is_string()) return value;
  // The number 12.5 becomes the text "12.5". A plain 0 never gets here, because the truthy test
  // has already made it null.
  if (value.is_number()) return value.dump();
  fail("InvalidValue", std::string(what) + " must be a text or a number, not " + value.dump());
}

// Kept values of an update are written as given, after the same checks as on creation.
Json checked_sport_changes(const Json& input) {
  // Keys outside this list are not passed on to storage, so an update cannot change a sport's id
  // or its scheduling state (ease_factor, interval, repetitions).
  Json changes = only_keys(input, {"name", "color", "icon", "notes", "use_scheduling", "show_in_calendar", "weekdays"});
  // Some branches call a checker only for the failure it raises and leave the value as given;
  // weekdays and the two switches are replaced by the converted value, since that is the form the
  // columns hold.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& key = it.key();
    if (key == "name")
      text_arg(it.value(), key);
    else if (key == "weekdays")
      it.value() = weekdays_value(it.value());
    else if (key == "use_scheduling" || key == "show_in_calendar")
      it.value() = switch_arg(it.value(), key);
    else
      note_arg(it.value(), key);
  }
  return changes;
}

Json checked_exercise_changes(const Json& input) {
  Json changes =
      only_keys(input, {"name", "sets", "reps", "weight", "distance", "duration_min", "order_index", "notes"});
  // Unlike on creation, amounts are not folded to null here: repetitions given as the number 0 are
  // written as the text "0", and sets given as 0 stay 0.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "name")
      text_arg(v, key);
    else if (key == "order_index")
      whole_arg(v, key);
    else if (key == "sets" || key == "duration_min") {
      // Null and the empty text skip the whole-number check and are passed on as given; a page may
      // send either for a field left blank.
      if (!v.is_null() && !(v.is_string() && v.get_ref<const std::string&>().empty())) whole_arg(v, key);
    } else if (key == "notes")
      note_arg(v, key);
    else if (v.is_number())  // reps, weight, distance: free text, a number as its text
      it.value() = v.dump();
    else if (!v.is_null() && !v.is_string())
      fail("InvalidValue", key + " must be a text or a number, not " + v.dump());
  }
  return changes;
}

Json checked_workout_changes(const Json& input) {
  Json changes =
      only_keys(input, {"name", "notes", "status", "duration", "difficulty", "scheduled_date", "scheduled_time"});
  // The values are only checked, never rewritten, so what reaches storage is what the caller sent.
  // The status may be any text here; update_fitness_workout gives a meaning to "completed" alone.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    if (key == "name" || key == "status")
      text_arg(v, key);
    else if (key == "duration") {
      if (!v.is_null()) whole_arg(v, key);
    } else if (key == "difficulty") {
      // A null difficulty is accepted and written, but then update_fitness_workout does not treat
      // the call as a completion that plans the next workout.
      if (!v.is_null()) whole_in(v, key, 0, MAX_DIFFICULTY);
    } else if (key == "scheduled_date")
      optional_planned_date_arg(v, key, quillet::today());
    else
      note_arg(v, key);  // notes, scheduled_time
  }
  return changes;
}

// The earliest planned workout dated today or later; null when there is none.
Json next_planned(const Json& workouts, const std::string& today) {
  // Holds the best date so far, and the answer is that date text, not the workout. Dates are
  // compared as text, which gives calendar order only while they are written year first with fixed
  // widths: "2025-03-09" sorts before "2025-03-10".
  Json next = nullptr;
  for (const Json& w : workouts) {
    const Json& date = field(w, "scheduled_date");
    if (text_or(w, "status") != "planned" || !date.is_string()) continue;
    const std::string& d = date.get_ref<const std::string&>();
    // An empty date counts as no date. A workout dated today passes, since only earlier dates are
    // dropped.
    if (d.empty() || d < today) continue;
    if (next.is_null() || d < next.get_ref<const std::string&>()) next = d;
  }
  return next;
}

}  // namespace

Json& attach_exercises(database::Store& store, Json& workouts) {
  // Reads storage once per workout and replaces any "exercises" key already there. The list is
  // changed in place and the same reference is returned, so a caller that returns it by value
  // makes a copy.
  for (Json& w : workouts) w["exercises"] = store.get_exercises_for_sport(text_or(w, "sport_id"), text_or(w, "id"));
  return workouts;
}

// Storage has no read by id for workouts.
Json find_workout(database::Store& store, const std::string& id) {
  // Scans every workout of every sport. Moving the match out is fine because the list is a
  // temporary that ends with the loop.
  for (Json& w : store.get_all_fitness_workouts())
    if (text_or(w, "id") == id) return std::move(w);
  return nullptr;
}

Json weekdays_value(const Json& value) {
  if (value.is_null() || value == "") return nullptr;
  const auto refuse = [&] {
    fail("InvalidValue", "weekdays must be a list of distinct days from 0 (Monday) to 6 (Sunday), not " + value.dump());
  };
  // An empty list is refused rather than taken as "no week"; clearing takes null or an empty text.
  // The code after each refuse() relies on fail() not returning.
  if (!value.is_array() || value.empty()) refuse();
  std::vector<int> days;
  for (const Json& d : value) {
    // The range is tested on the 64-bit value before it is narrowed to int. A fraction such as 2.0
    // is not an integer in JSON terms and is refused.
    if (!d.is_number_integer() || d.get<std::int64_t>() < 0 || d.get<std::int64_t>() > 6) refuse();
    days.push_back(d.get<int>());
  }
  std::sort(days.begin(), days.end());
  // Sorting puts equal days side by side, so one pass finds duplicates: [4,0,2] is stored as days
  // 0, 2, 4, while [2,0,2] sorts to 0, 2, 2 and is refused.
  if (std::adjacent_find(days.begin(), days.end()) != days.end()) refuse();
  return to_json_text(Json(days));
}

std::vector<int> weekdays_of(const Json& sport) {
  const Json& text = field(sport, "weekdays");
  if (!text.is_string() || text.get_ref<const std::string&>().empty()) return {};
  // The stored text goes through the same check as a page's input, so both accept the same weeks.
  // Text that is not JSON, or JSON that fails the check, yields an empty week instead of a
  // failure, and one bad row cannot stop a list of sports from loading.
  std::optional<Json> list = try_parse_json(text.get_ref<const std::string&>());
  if (!list) return {};
  try {
    const Json checked = weekdays_value(*list);
    // The check answers null for a stored "null", which means no week. Otherwise it answers text
    // with the days sorted, which is parsed once more to get the numbers.
    return checked.is_null() ? std::vector<int>{} : Json::parse(checked.get<std::string>()).get<std::vector<int>>();
  } catch (const std::exception&) {
    return {};
  }
}

Json& with_weekdays_listed(Json& sport) {
  // Call this once per sport, and last: it replaces the stored text with a list, and weekdays_of
  // reads only text, so a second call would find no week and set null.
  const std::vector<int> days = weekdays_of(sport);
  sport["weekdays"] = days.empty() ? Json(nullptr) : Json(days);
  return sport;
}

Json copy_templates(database::Store& store, const std::string& sport_id, const std::string& workout_id) {
  Json copies = Json::array();
  // Each exercise is taken by value and changed as a copy, so the template itself stays as it was.
  // A new id, the workout's id and a new creation time are set; name, amounts and order carry
  // over. The caller supplies the transaction that keeps the copies together with their workout.
  for (Json e : store.get_exercises_for_sport(sport_id)) {
    e["id"] = new_uuid4();
    e["workout_id"] = workout_id;
    e["created_at"] = now_timestamp();
    store.add_fitness_exercise(e);
    copies.push_back(std::move(e));
  }
  return copies;
}

Json workouts_on(database::Store& store, const std::string& day) {
  Json workouts = Json::array();
  // Filters before the exercises are read, so storage is asked only about workouts of that day. A
  // workout with a null date never equals the day and is left out.
  for (Json& w : store.get_all_fitness_workouts())
    if (field(w, "scheduled_date") == day) workouts.push_back(std::move(w));
  return attach_exercises(store, workouts);
}

namespace {

// --- sports -----------------------------------------------------------------------------

Json get_fitness_sports(API& api, const Arguments&) {
  database::Store& store = api.store();
  // Read once, so every sport in the answer is measured against the same day even if midnight
  // passes during the loop.
  const std::string today = today_string();
  Json sports = store.get_all_fitness_sports();
  for (Json& sport : sports) {
    const Json workouts = store.get_workouts_for_sport(text_or(sport, "id"));
    // Counts the sport's workouts whatever their status or date, while next_workout looks only at
    // planned ones from today on.
    sport["workout_count"] = workouts.size();
    sport["next_workout"] = next_planned(workouts, today);
    with_weekdays_listed(sport);
  }
  return sports;
}

Json add_fitness_sport(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& data = input_map(args.at(0), "data");
  const std::string& name = text_arg(required(data, "name"), "name");
  // An absent key and a null differ: without "color" the sport gets a palette colour below, but an
  // explicit null is stored as null. Icon and notes follow the same pattern with their own
  // defaults.
  const Json color = data.contains("color") ? note_arg(data.at("color"), "color") : Json(nullptr);
  const Json icon = data.contains("icon") ? note_arg(data.at("icon"), "icon") : Json(DEFAULT_ICON);
  const int show = data.contains("show_in_calendar") ? switch_arg(data.at("show_in_calendar"), "show_in_calendar") : 1;
  const int plan = data.contains("use_scheduling") ? switch_arg(data.at("use_scheduling"), "use_scheduling") : 0;
  const Json notes = data.contains("notes") ? note_arg(data.at("notes"), "notes") : Json("");
  const Json weekdays = weekdays_value(field(data, "weekdays"));

  // The count and the insert share one transaction, so two sports added at once never share
  // a palette position.
  database::WriteTransaction tx(store);
  // The remainder walks through the palette and starts again at its first colour once as many
  // sports are stored as it has entries.
  const std::size_t existing = store.get_all_fitness_sports().size();
  // The ease factor, interval and repetitions are fixed starting values for the workout spacing;
  // the input cannot set them.
  Json sport = {{"id", new_uuid4()},
                {"name", name},
                {"color", data.contains("color") ? color : Json(FITNESS_PALETTE[existing % FITNESS_PALETTE.size()])},
                {"icon", icon},
                {"show_in_calendar", show},
                {"use_scheduling", plan},
                {"ease_factor", 2.5},
                {"interval", 2},
                {"repetitions", 0},
                {"notes", notes},
                {"created_at", now_timestamp()},
                {"weekdays", weekdays}};
  store.add_fitness_sport(sport);
  // The week is written by an update of its own. It stays before the commit so that the sport and
  // its week are stored together or not at all.
  if (!weekdays.is_null()) store.update_fitness_sport(sport["id"], {{"weekdays", weekdays}});
  tx.commit();
  // Runs after the row is written, because it turns the weekdays text into the list form meant for
  // the page.
  return Json{{"success", true}, {"sport", with_weekdays_listed(sport)}};
}

Json update_fitness_sport(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  // The data is checked even when the id is null, so bad input fails either way; with good input
  // and no id, nothing is written and the answer is still success.
  const Json changes = checked_sport_changes(input_map(args.at(1), "data"));
  if (id) store.update_fitness_sport(*id, changes);
  return Json{{"success", true}};
}

Json delete_fitness_sport(API& api, const Arguments& args) {
  database::Store& store = api.store();
  if (auto id = id_arg(args.at(0))) store.delete_fitness_sport(*id);
  return Json{{"success", true}};
}

// --- workouts ---------------------------------------------------------------------------

Json get_fitness_workouts(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> sport_id = id_arg(args.at(0));
  if (!sport_id) return Json::array();
  Json workouts = store.get_workouts_for_sport(*sport_id);
  return attach_exercises(store, workouts);
}

Json get_all_fitness_workouts(API& api, const Arguments&) {
  database::Store& store = api.store();
  Json workouts = store.get_all_fitness_workouts();
  // Adds only the number of exercises, not the exercises themselves, though storage still reads
  // each workout's list to count it.
  for (Json& w : workouts)
    w["exercise_count"] = store.get_exercises_for_sport(text_or(w, "sport_id"), text_or(w, "id")).size();
  return workouts;
}

Json add_fitness_workout(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& data = input_map(args.at(0), "data");
  const std::string& sport_id = text_arg(required(data, "sport_id"), "sport_id");
  // A new workout always starts as "planned", whatever status the input carries. Absent keys give
  // an empty name, 60 for the duration and empty notes. All checks run while this object is built,
  // before the transaction opens.
  Json workout = {
      {"id", new_uuid4()},
      {"sport_id", sport_id},
      {"name", data.contains("name") ? text_arg(data.at("name"), "name") : std::string()},
      {"scheduled_date", optional_planned_date_arg(field(data, "scheduled_date"), "scheduled_date", quillet::today())},
      {"scheduled_time", optional_text_arg(field(data, "scheduled_time"), "scheduled_time", true)},
      {"duration", data.contains("duration") ? whole_arg(data.at("duration"), "duration") : 60},
      {"status", "planned"},
      {"notes", data.contains("notes") ? note_arg(data.at("notes"), "notes") : Json("")},
      {"created_at", now_timestamp()}};
  database::WriteTransaction tx(store);
  store.add_fitness_workout(workout);
  // Comes after the workout is stored, since the copies refer to its id. A sport without templates
  // gives an empty list.
  Json exercises = copy_templates(store, sport_id, workout["id"]);
  tx.commit();
  return Json{{"success", true}, {"workout", workout}, {"exercises", std::move(exercises)}};
}

// Writes the kept keys; a completion with a difficulty of a sport that plans its workouts then
// adds the next workout. The difficulty is checked before anything is written, and a workout
// that was already completed plans nothing more (a repeated or resent completion would
// otherwise pile up planned workouts).
Json update_fitness_workout(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  const Json& input = input_map(args.at(1), "data");
  const Json changes = checked_workout_changes(input);
  // Both parts are needed: {"status": "completed"} without a difficulty is written as a plain
  // change and plans nothing.
  const bool completes = field(input, "status") == "completed" && !field(input, "difficulty").is_null();

  database::WriteTransaction tx(store);
  // Must be read before the update below; afterwards the status would already be "completed" and
  // no next workout would ever be planned. Reading inside the write transaction keeps a second
  // completion from slipping in between this read and the write.
  const Json before = completes && id ? find_workout(store, *id) : Json(nullptr);
  if (id) store.update_fitness_workout(*id, changes);
  // before is null when the call is no completion, has no id or names no stored workout, and each
  // of these ends with the plain update.
  if (!before.is_null() && field(before, "status") != "completed")
    complete_workout(store, before, changes, whole_in(input.at("difficulty"), "difficulty", 0, MAX_DIFFICULTY));
  tx.commit();
  return Json{{"success", true}};
}

Json skip_fitness_workout(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  // The scheduler picks and stores the new day. Success is derived from its answer: a null date,
  // or a null id, which skips the call, is reported as not rescheduled.
  const Json date = id ? scheduler::skip_workout(store, *id) : Json(nullptr);
  return Json{{"success", !date.is_null()}, {"rescheduled_to", date}};
}

Json delete_fitness_workout(API& api, const Arguments& args) {
  database::Store& store = api.store();
  if (auto id = id_arg(args.at(0))) store.delete_fitness_workout(*id);
  return Json{{"success", true}};
}

// --- exercises --------------------------------------------------------------------------

Json get_fitness_exercises(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> sport_id = id_arg(args.at(0));
  const std::optional<std::string> workout_id = id_arg(args.get(1));
  // A workout id alone is enough, in which case the sport is passed as an empty text. With
  // neither, or with only an empty workout id, there is nothing to look up and the answer is an
  // empty list.
  if (!sport_id && !(workout_id && !workout_id->empty())) return Json::array();
  return store.get_exercises_for_sport(sport_id.value_or(""), workout_id);
}

Json add_fitness_exercise(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const Json& data = input_map(args.at(0), "data");
  const std::string& sport_id = text_arg(required(data, "sport_id"), "sport_id");
  const std::string& name = text_arg(required(data, "name"), "name");
  // An exercise may be stored without a workout_id, tied to the sport alone. An absent order_index
  // becomes 0, so exercises added without one share that position.
  Json exercise = {{"id", new_uuid4()},
                   {"sport_id", sport_id},
                   {"workout_id", optional_text_arg(field(data, "workout_id"), "workout_id", true)},
                   {"name", name},
                   {"sets", amount_whole(field(data, "sets"), "sets")},
                   {"reps", amount_text(field(data, "reps"), "reps")},
                   {"weight", amount_text(field(data, "weight"), "weight")},
                   {"duration_min", amount_whole(field(data, "duration_min"), "duration_min")},
                   {"distance", amount_text(field(data, "distance"), "distance")},
                   {"notes", data.contains("notes") ? note_arg(data.at("notes"), "notes") : Json("")},
                   {"order_index", data.contains("order_index") ? whole_arg(data.at("order_index"), "order_index") : 0},
                   {"created_at", now_timestamp()}};
  store.add_fitness_exercise(exercise);
  return Json{{"success", true}, {"exercise", exercise}};
}

Json update_fitness_exercise(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  // Amounts follow the update rules of checked_exercise_changes, not those of amount_whole and
  // amount_text, so a 0 is kept here where creation would store null.
  const Json changes = checked_exercise_changes(input_map(args.at(1), "data"));
  if (id) store.update_fitness_exercise(*id, changes);
  return Json{{"success", true}};
}

Json delete_fitness_exercise(API& api, const Arguments& args) {
  database::Store& store = api.store();
  if (auto id = id_arg(args.at(0))) store.delete_fitness_exercise(*id);
  return Json{{"success", true}};
}

}  // namespace

// The handlers have internal linkage, so this table is how the rest of the program reaches them.
// The texts are the operation names callers use; renaming one breaks its callers even though the
// code still compiles.
void register_fitness_operations(Registry& registry) {
  registry.add("get_fitness_sports", get_fitness_sports);
  registry.add("add_fitness_sport", add_fitness_sport);
  registry.add("update_fitness_sport", update_fitness_sport);
  registry.add("delete_fitness_sport", delete_fitness_sport);
  registry.add("get_fitness_workouts", get_fitness_workouts);
  registry.add("get_all_fitness_workouts", get_all_fitness_workouts);
  registry.add("add_fitness_workout", add_fitness_workout);
  registry.add("update_fitness_workout", update_fitness_workout);
  registry.add("skip_fitness_workout", skip_fitness_workout);
  registry.add("delete_fitness_workout", delete_fitness_workout);
  registry.add("get_fitness_exercises", get_fitness_exercises);
  registry.add("add_fitness_exercise", add_fitness_exercise);
  registry.add("update_fitness_exercise", update_fitness_exercise);
  registry.add("delete_fitness_exercise", delete_fitness_exercise);
}

}  // namespace quillet::api

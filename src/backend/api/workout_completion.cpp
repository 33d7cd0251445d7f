// Completing a workout and taking the completion back.
//
// A completion of a sport that plans its workouts adds the next one: on the sport's next open
// weekday when it has a week, else spaced by the SM-2 step on the reported difficulty. The new
// workout copies the sport's template exercises. Each completion stores with the workout what
// its undo needs (`completion_undo`, JSON text): the workout's values it replaced, the planned
// workout and exercises as stored, and the sport's spacing state before and after.
#include <algorithm>
#include <array>
#include <set>

#include "backend/api/fitness.h"
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/stored_values.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/workouts.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/json_text.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

constexpr std::array<const char*, 3> SPACING = {"ease_factor", "interval", "repetitions"};

Json spacing_of(const Json& sport) {
  Json out = Json::object();
  for (const char* key : SPACING) out[key] = field(sport, key);
  return out;
}

// The days that already hold a planned workout of the sport.
std::set<std::string> planned_days(database::Store& store, const std::string& sport_id) {
  std::set<std::string> days;
  for (const Json& w : store.get_workouts_for_sport(sport_id)) {
    const Json& date = field(w, "scheduled_date");
    if (text_or(w, "status") == "planned" && date.is_string() && !date.get_ref<const std::string&>().empty())
      days.insert(date.get<std::string>());
  }
  return days;
}

// The day of the sport's next workout after `done` was completed at `difficulty`; a sport
// without a week has its SM-2 state advanced (and written) on the way.
std::string next_workout_day(database::Store& store, const Json& sport, const Json& done, std::int64_t difficulty) {
  const Json special_dates = store.get_all_special_dates();
  const std::vector<int> weekdays = weekdays_of(sport);
  if (weekdays.empty())
    return scheduler::schedule_next_workout(store, sport, difficulty, {.special_dates = special_dates});
  Date after = quillet::today();
  if (auto own = parse_date(text_or(done, "scheduled_date")); own && *own > after) after = *own;
  return scheduler::next_workout_on_weekdays(after, weekdays, scheduler::read_special_dates(special_dates),
                                             planned_days(store, text_or(sport, "id")));
}

Json refusal(const std::string& error) { return Json{{"success", false}, {"error", error}}; }

// The undo record stored with a completed workout, each part of the kind its use needs; null
// when the text is no such record (a file from elsewhere).
std::optional<Json> undo_record(const Json& workout) {
  const Json& text = field(workout, "completion_undo");
  if (!text.is_string()) return std::nullopt;
  std::optional<Json> undo = try_parse_json(text.get_ref<const std::string&>());
  if (!undo || !undo->is_object()) return std::nullopt;
  const Json& before = field(*undo, "before");
  const Json& next = field(*undo, "next");
  const Json& exercises = field(*undo, "next_exercises");
  if (!before.is_object() || !(next.is_null() || (next.is_object() && field(next, "id").is_string())) ||
      !exercises.is_array())
    return std::nullopt;
  for (const char* key : {"sport_before", "sport_after"}) {
    const Json& state = field(*undo, key);
    if (!state.is_null() && !(state.is_object() && state.size() == SPACING.size())) return std::nullopt;
  }
  try {
    stored::check_record("fitness_workouts", before);
    if (const Json& state = field(*undo, "sport_before"); !state.is_null())
      stored::check_record("fitness_sports", state);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return undo;
}

Json undo_workout_completion(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  const Json workout = id ? find_workout(store, *id) : Json(nullptr);
  if (workout.is_null()) return refusal("No workout has that id.");
  const std::optional<Json> undo = undo_record(workout);
  if (text_or(workout, "status") != "completed" || !undo)
    return refusal("This workout has no completion to take back.");

  const std::string sport_id = text_or(workout, "sport_id");
  const Json sport = store.get_fitness_sport(sport_id);
  const Json& sport_after = field(*undo, "sport_after");
  if (!sport_after.is_null() && (sport.is_null() || spacing_of(sport) != sport_after))
    return refusal("A later completion of this sport planned again since; take that one back first.");

  // The planned workout goes only as the completion left it: still planned, untouched, with
  // the exercises it was given.
  bool removed = false;
  const Json& next = field(*undo, "next");
  if (!next.is_null()) {
    const std::string next_id = next.at("id").get<std::string>();
    const Json now = find_workout(store, next_id);
    if (now == next && store.get_exercises_for_sport(sport_id, next_id) == undo->at("next_exercises")) {
      store.delete_fitness_workout(next_id);
      removed = true;
    }
  }
  Json restored = undo->at("before");
  restored["completion_undo"] = nullptr;
  store.update_fitness_workout(*id, restored);
  if (const Json& state = field(*undo, "sport_before"); !state.is_null()) store.update_fitness_sport(sport_id, state);
  tx.commit();
  return Json{{"success", true}, {"removed_next", removed}};
}

}  // namespace

void complete_workout(database::Store& store, const Json& before, const Json& changes, std::int64_t difficulty) {
  const std::string id = text_or(before, "id");
  const Json done = find_workout(store, id);  // as stored now, with this update's name and length
  Json undo = {{"before", Json::object()},
               {"next", nullptr},
               {"next_exercises", Json::array()},
               {"sport_before", nullptr},
               {"sport_after", nullptr}};
  for (auto it = changes.begin(); it != changes.end(); ++it) undo["before"][it.key()] = field(before, it.key());

  const Json sport = store.get_fitness_sport(text_or(done, "sport_id"));
  if (!sport.is_null() && truthy(field(sport, "use_scheduling"))) {
    const std::string sport_id = text_or(sport, "id");
    undo["sport_before"] = spacing_of(sport);
    const std::string next_id = new_uuid4();
    store.add_fitness_workout({{"id", next_id},
                               {"sport_id", sport_id},
                               {"name", field(done, "name")},
                               {"scheduled_date", next_workout_day(store, sport, done, difficulty)},
                               {"scheduled_time", nullptr},
                               {"duration", field(done, "duration")},
                               {"status", "planned"},
                               {"notes", ""},
                               {"created_at", now_timestamp()}});
    copy_templates(store, sport_id, next_id);
    undo["next"] = find_workout(store, next_id);
    undo["next_exercises"] = store.get_exercises_for_sport(sport_id, next_id);
    undo["sport_after"] = spacing_of(store.get_fitness_sport(sport_id));
  }
  store.update_fitness_workout(id, {{"completion_undo", to_json_text(undo)}});
}

void register_workout_completion_operations(Registry& registry) {
  registry.add("undo_workout_completion", undo_workout_completion);
}

}  // namespace quillet::api

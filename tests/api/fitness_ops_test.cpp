// The fitness planner through the API: sports, workouts, exercises, the completion that plans
// the next workout and the skip.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

// These tests call the fitness operations and compare their answers with the rows in the store.
// sport() and workout() create records and return their ids, which the later calls take.
// stored_workout(), planned_of() and everything() read past the API, so they show what was
// written, while sport_view() shows what the API derives. Completing a workout is the central
// path: the update changes its status, may advance the sport's interval and repetitions, and may
// add the next planned workout.
class FitnessOpsTest : public StudyTest {
 protected:
  std::string sport(Json data) { return call("add_fitness_sport", std::move(data))["sport"]["id"]; }
  // The extra fields are merged last, so they add to the defaults or replace them. A null date
  // makes an undated workout.
  std::string workout(const std::string& sport_id, Json date, Json extra = Json::object()) {
    Json data = {{"sport_id", sport_id}, {"name", "Run"}, {"scheduled_date", std::move(date)}};
    data.update(extra);
    return call("add_fitness_workout", data)["workout"]["id"];
  }
  // Reads the store because the answer to an addition leaves out difficulty, which several tests
  // check. An unknown id gives null.
  Json stored_workout(const std::string& id) {
    for (const Json& w : test_store().get_all_fitness_workouts())
      if (w["id"] == id) return w;
    return nullptr;
  }
  // Goes through the list operation, since next_workout and workout_count are part of that view
  // and not of the stored sport.
  Json sport_view(const std::string& id) {
    for (const Json& s : call("get_fitness_sports"))
      if (s["id"] == id) return s;
    return nullptr;
  }
  // Every stored row of the fitness tables, to show that a refused call wrote nothing.
  Json everything() {
    // The order is sports, workouts, exercises; RefusedInputLeavesNothingWritten relies on it when
    // it takes an exercise from index 2.
    return Json::array({test_store().get_all_fitness_sports(), test_store().get_all_fitness_workouts(),
                        test_store().get_all_fitness_exercises()});
  }
  // A completed or skipped workout drops out of this list, so after a completion it holds what was
  // planned next.
  std::vector<Json> planned_of(const std::string& sport_id) {
    std::vector<Json> out;
    for (const Json& w : test_store().get_all_fitness_workouts())
      if (w["sport_id"] == sport_id && w["status"] == "planned") out.push_back(w);
    return out;
  }
};

// Keeps the order in which the record yields its keys, so comparing the result checks the column
// order as well as the names.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST_F(FitnessOpsTest, RecordsAreBuiltInColumnOrderWithDefaults) {
  Json s = call("add_fitness_sport", Json{{"name", "Running"}})["sport"];
  EXPECT_EQ(keys_of(s),
            (std::vector<std::string>{"id", "name", "color", "icon", "show_in_calendar", "use_scheduling",
                                      "ease_factor", "interval", "repetitions", "notes", "created_at", "weekdays"}));
  EXPECT_EQ(s["icon"], "\U0001F4AA");
  EXPECT_EQ(s["show_in_calendar"], 1);
  EXPECT_EQ(s["use_scheduling"], 0);
  EXPECT_EQ(s["interval"], 2);
  // The answer must equal the stored row in full, defaults included.
  EXPECT_EQ(test_store().get_fitness_sport(s["id"]), s);

  // No sport has the id "any", yet the workout is accepted: the addition does not look the sport
  // up. Empty date and time texts become null.
  Json w =
      call("add_fitness_workout", Json{{"sport_id", "any"}, {"scheduled_date", ""}, {"scheduled_time", ""}})["workout"];
  EXPECT_EQ(keys_of(w), (std::vector<std::string>{"id", "sport_id", "name", "scheduled_date", "scheduled_time",
                                                  "duration", "status", "notes", "created_at"}));
  EXPECT_EQ(w["name"], "");
  EXPECT_EQ(w["scheduled_date"], nullptr);
  EXPECT_EQ(w["scheduled_time"], nullptr);
  EXPECT_EQ(w["duration"], 60);
  EXPECT_EQ(w["status"], "planned");
  // The column exists in the store although the answer above does not list it; it stays null until
  // a completion gives a value.
  EXPECT_EQ(stored_workout(w["id"])["difficulty"], nullptr);

  // Mixes the forms a caller may send. Zero sets or distance and empty texts become null, the
  // number 40 becomes the text "40", and the text "2" becomes the number 2 for the position.
  Json e = call("add_fitness_exercise", Json{{"sport_id", "any"},
                                             {"name", "Squat"},
                                             {"sets", 0},
                                             {"reps", "8-10"},
                                             {"weight", 40},
                                             {"duration_min", ""},
                                             {"distance", 0},
                                             {"order_index", "2"},
                                             {"workout_id", ""}})["exercise"];
  EXPECT_EQ(keys_of(e), (std::vector<std::string>{"id", "sport_id", "workout_id", "name", "sets", "reps", "weight",
                                                  "duration_min", "distance", "notes", "order_index", "created_at"}));
  EXPECT_EQ(e["workout_id"], nullptr);
  EXPECT_EQ(e["sets"], nullptr);
  EXPECT_EQ(e["reps"], "8-10");
  EXPECT_EQ(e["weight"], "40");
  EXPECT_EQ(e["duration_min"], nullptr);
  EXPECT_EQ(e["distance"], nullptr);
  EXPECT_EQ(e["order_index"], 2);
  EXPECT_EQ(test_store().get_all_fitness_exercises()[0], e);
}

TEST_F(FitnessOpsTest, SwitchesAndPaletteColours) {
  // Switches come in as booleans and are stored as 0 or 1.
  Json off =
      call("add_fitness_sport", Json{{"name", "a"}, {"show_in_calendar", false}, {"use_scheduling", true}})["sport"];
  EXPECT_EQ(off["show_in_calendar"], 0);
  EXPECT_EQ(off["use_scheduling"], 1);
  EXPECT_EQ(off["color"], "#9065B0");
  // An explicit colour is kept and still takes its place in the count.
  EXPECT_EQ(call("add_fitness_sport", Json{{"name", "b"}, {"color", "#123456"}})["sport"]["color"], "#123456");
  std::vector<std::string> colours;
  // Adds the third to the ninth sport. The palette has eight colours and the place follows the
  // number of sports before: the third takes the third colour, and the ninth, with eight before
  // it, takes the first again.
  for (int i = 2; i < 9; ++i) colours.push_back(call("add_fitness_sport", Json{{"name", "s"}})["sport"]["color"]);
  EXPECT_EQ(colours, (std::vector<std::string>{"#D9730D", "#448361", "#337EA9", "#D44C47", "#CB912F", "#40566D",
                                               "#9065B0"}));  // the ninth sport starts the palette again

  const std::string id = off["id"];
  // Flips both switches to show that each can go either way. The ease factor is sent along to show
  // that this operation does not take it: it stays 2.5.
  call("update_fitness_sport", id, Json{{"show_in_calendar", true}, {"use_scheduling", false}, {"ease_factor", 9}});
  Json stored = test_store().get_fitness_sport(id);
  EXPECT_EQ(stored["show_in_calendar"], 1);
  EXPECT_EQ(stored["use_scheduling"], 0);
  EXPECT_EQ(stored["ease_factor"], 2.5);
}

TEST_F(FitnessOpsTest, NextWorkoutIsTheEarliestPlannedFromToday) {
  // Each case gets a sport of its own, so its workouts do not mix with those of the cases before.
  struct Case {
    const char* what;
    std::vector<std::pair<Json, const char*>> workouts;  // date, status
    Json next;
  } cases[] = {
      {"today and next month", {{day(0), "planned"}, {day(31), "planned"}}, day(0)},
      {"next month and next week", {{day(31), "planned"}, {day(7), "planned"}}, day(7)},
      {"only yesterday", {{day(-1), "planned"}}, nullptr},
      {"done or skipped or undated", {{day(2), "completed"}, {day(3), "skipped"}, {nullptr, "planned"}}, nullptr},
      {"none", {}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string s = sport(Json{{"name", c.what}});
    for (const auto& [date, status] : c.workouts) {
      const std::string w = workout(s, date);
      // Workouts start out planned, so other statuses need an update. These sports do not use
      // scheduling and no difficulty is given, so completing one adds no workout that would upset
      // the count below.
      if (std::string(status) != "planned") call("update_fitness_workout", w, Json{{"status", status}});
    }
    Json view = sport_view(s);
    EXPECT_EQ(view["next_workout"], c.next) << c.what;
    // The count takes in every workout of the sport whatever its status or date, so "only
    // yesterday" has a count of 1 and no next workout.
    EXPECT_EQ(view["workout_count"], c.workouts.size()) << c.what;
  }
}

TEST_F(FitnessOpsTest, CompletionPlansTheNextWorkoutOnce) {
  const std::string planned = sport(Json{{"name", "Run"}, {"use_scheduling", true}});
  // The duration and the notes differ from the defaults, so the checks below can tell what the
  // next workout copies (45 minutes) from what it leaves empty (the notes).
  const std::string w = workout(planned, day(0), {{"duration", 45}, {"notes", "easy"}});
  call("add_fitness_exercise", Json{{"sport_id", planned}, {"workout_id", w}, {"name", "Strides"}});

  // Without a difficulty nothing is planned; the status is still written.
  call("update_fitness_workout", w, Json{{"status", "completed"}});
  EXPECT_EQ(planned_of(planned).size(), 0u);
  // Back to planned, so that the next call is again a change to completed. Repeating the status on
  // a completed workout plans nothing, as shown further down.
  call("update_fitness_workout", w, Json{{"status", "planned"}});

  EXPECT_EQ(call("update_fitness_workout", w, Json{{"status", "completed"}, {"difficulty", 8}}),
            (Json{{"success", true}}));
  std::vector<Json> next = planned_of(planned);
  ASSERT_EQ(next.size(), 1u);
  // A new sport done at difficulty 8: interval 1, so tomorrow.
  EXPECT_EQ(next[0]["scheduled_date"], day(1));
  EXPECT_EQ(next[0]["name"], "Run");
  EXPECT_EQ(next[0]["duration"], 45);
  EXPECT_EQ(next[0]["notes"], "");
  EXPECT_EQ(next[0]["scheduled_time"], nullptr);
  Json s = test_store().get_fitness_sport(planned);
  // The interval went from its default of 2 to 1 and the repetitions from 0 to 1, so the sport's
  // own state advances together with the planned workout.
  EXPECT_EQ(s["interval"], 1);
  EXPECT_EQ(s["repetitions"], 1);
  EXPECT_EQ(stored_workout(w)["difficulty"], 8);

  // A repeated completion (a double click, a resent call) plans nothing more.
  call("update_fitness_workout", w, Json{{"status", "completed"}, {"difficulty", 8}});
  EXPECT_EQ(planned_of(planned).size(), 1u);
  // The sport must not advance either: a second count would lengthen the interval used for the
  // following workout.
  EXPECT_EQ(test_store().get_fitness_sport(planned)["repetitions"], 1);

  // Completing the planned one again at 8: interval 6.
  call("update_fitness_workout", next[0]["id"], Json{{"status", "completed"}, {"difficulty", 8}});
  next = planned_of(planned);
  ASSERT_EQ(next.size(), 1u);
  // The interval runs from today, when the workout was completed, and not from the day it was
  // planned for: 0 + 6 gives day(6), where counting from day(1) would give day(7).
  EXPECT_EQ(next[0]["scheduled_date"], day(6));

  // A sport that does not plan its workouts gets none.
  const std::string free = sport(Json{{"name", "Swim"}});
  const std::string f = workout(free, day(0));
  call("update_fitness_workout", f, Json{{"status", "completed"}, {"difficulty", 5}});
  EXPECT_EQ(planned_of(free).size(), 0u);
  // Without scheduling the completion is stored but the sport's repetitions do not move.
  EXPECT_EQ(test_store().get_fitness_sport(free)["repetitions"], 0);
  EXPECT_EQ(stored_workout(f)["status"], "completed");
}

TEST_F(FitnessOpsTest, NextWorkoutStaysOffClosedDays) {
  const std::string s = sport(Json{{"name", "Run"}, {"use_scheduling", true}});
  add_special(day(1), day(2), "off");
  // A reduced day counts as closed for a planned workout just as a day off does, so the first open
  // day is day(4) and not day(3).
  add_special(day(3), day(3), "reduced");
  const std::string w = workout(s, day(0));
  call("update_fitness_workout", w, Json{{"status", "completed"}, {"difficulty", 10}});
  ASSERT_EQ(planned_of(s).size(), 1u);
  EXPECT_EQ(planned_of(s)[0]["scheduled_date"], day(4));
}

TEST_F(FitnessOpsTest, SkipMovesPastClosedDaysOrRefuses) {
  const std::string s = sport(Json{{"name", "Run"}});
  const std::string w = workout(s, day(0));
  add_special(day(1), day(4), "off");
  // The skip moves the same workout instead of adding one, and it works for a sport without
  // scheduling. Days 1 to 4 are closed, so it lands on day(5).
  EXPECT_EQ(call("skip_fitness_workout", w), (Json{{"success", true}, {"rescheduled_to", day(5)}}));
  EXPECT_EQ(stored_workout(w)["scheduled_date"], day(5));
  // An unknown id, a null and a number all get the plain refusal as an answer; none of them
  // throws.
  for (const Json& id : {Json("nobody"), Json(nullptr), Json(7)})
    EXPECT_EQ(call("skip_fitness_workout", id), (Json{{"success", false}, {"rescheduled_to", nullptr}})) << id.dump();
}

TEST_F(FitnessOpsTest, TemplatesAndWorkoutExercisesAreApart) {
  const std::string s = sport(Json{{"name", "Gym"}});
  const std::string w = workout(s, day(1));
  const std::string other = workout(s, day(2));
  // A null or empty workout_id makes a template of the sport; an id ties the exercise to that
  // workout.
  auto exercise = [&](const std::string& name, Json workout_id, int order) {
    call("add_fitness_exercise",
         Json{{"sport_id", s}, {"workout_id", std::move(workout_id)}, {"name", name}, {"order_index", order}});
  };
  exercise("Bench", nullptr, 2);
  exercise("Squat", "", 1);
  exercise("Deadlift", w, 0);
  exercise("Row", w, 0);  // same position: the older comes first
  auto names = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& e : list) out.push_back(e["name"]);
    return out;
  };
  // Templates come by position, so Squat at 1 stands before Bench at 2 although it was added
  // later. The exercises of the workout stay out.
  EXPECT_EQ(names(call("get_fitness_exercises", s)), (std::vector<std::string>{"Squat", "Bench"}));
  // An empty workout id reads the templates, the same as leaving the argument out.
  EXPECT_EQ(names(call("get_fitness_exercises", s, "")), (std::vector<std::string>{"Squat", "Bench"}));
  EXPECT_EQ(names(call("get_fitness_exercises", s, w)), (std::vector<std::string>{"Deadlift", "Row"}));

  Json workouts = call("get_fitness_workouts", s);
  ASSERT_EQ(workouts.size(), 2u);
  EXPECT_EQ(workouts[0]["id"], other);  // latest date first
  EXPECT_EQ(workouts[0]["exercises"], Json::array());
  EXPECT_EQ(names(workouts[1]["exercises"]), (std::vector<std::string>{"Deadlift", "Row"}));
  std::map<std::string, int> counts;
  // The list over all sports is checked for the number of exercises, while the list of one sport
  // carries the exercises themselves.
  for (const Json& x : call("get_all_fitness_workouts")) counts[x["id"]] = x["exercise_count"];
  EXPECT_EQ(counts, (std::map<std::string, int>{{w, 2}, {other, 0}}));

  // Deleting a workout takes its exercises; deleting the sport takes everything.
  call("delete_fitness_workout", w);
  // Deadlift and Row go with their workout; the two templates belong to the sport and remain.
  EXPECT_EQ(test_store().get_all_fitness_exercises().size(), 2u);
  call("delete_fitness_sport", s);
  // The remaining workout and both templates must go with the sport, or rows would be left that
  // point to a sport that is gone.
  EXPECT_EQ(everything(), Json::array({Json::array(), Json::array(), Json::array()}));
}

TEST_F(FitnessOpsTest, WorkoutOrders) {
  const std::string s = sport(Json{{"name", "Run"}});
  const std::string undated = workout(s, nullptr);
  const std::string early = workout(s, day(1));
  const std::string late_a = workout(s, day(5));
  const std::string late_b = workout(s, day(5));
  auto ids = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& w : list) out.push_back(w["id"]);
    return out;
  };
  // Latest day first and undated last. On the same day the one added later comes first.
  EXPECT_EQ(ids(call("get_fitness_workouts", s)), (std::vector<std::string>{late_b, late_a, early, undated}));
  // The list over all sports runs exactly the other way: undated first, then by rising date, with
  // equal days in the order they were added.
  EXPECT_EQ(ids(call("get_all_fitness_workouts")), (std::vector<std::string>{undated, early, late_a, late_b}));
}

TEST_F(FitnessOpsTest, RefusedInputLeavesNothingWritten) {
  // Scheduling is on, so a completion with a bad difficulty that got too far would show up as a
  // changed sport or an extra workout.
  const std::string s = sport(Json{{"name", "Run"}, {"use_scheduling", true}});
  const std::string w = workout(s, day(0));
  call("add_fitness_exercise", Json{{"sport_id", s}, {"name", "Squat"}});
  const Json before = everything();
  // Index 2 is the exercises table, which holds the one row added above.
  const std::string e = before[2][0]["id"];
  struct Case {
    const char* operation;
    // The whole argument list of the call: an addition has one object, an update has the id first
    // and then the fields.
    Json args;
  } cases[] = {
      {"add_fitness_sport", Json::array({Json{{"color", "#fff"}}})},
      {"add_fitness_sport", Json::array({Json{{"name", "x"}, {"use_scheduling", "yes"}}})},
      {"add_fitness_workout", Json::array({Json{{"name", "x"}}})},
      {"add_fitness_workout", Json::array({Json{{"sport_id", s}, {"duration", "long"}}})},
      {"add_fitness_workout", Json::array({Json{{"sport_id", s}, {"duration", 30.5}}})},
      {"add_fitness_workout", Json::array({Json{{"sport_id", s}, {"scheduled_date", "soon"}}})},
      {"add_fitness_exercise", Json::array({Json{{"sport_id", s}}})},
      {"add_fitness_exercise", Json::array({Json{{"name", "x"}}})},
      {"add_fitness_exercise", Json::array({Json{{"sport_id", s}, {"name", "x"}, {"order_index", "first"}}})},
      {"add_fitness_exercise", Json::array({Json{{"sport_id", s}, {"name", "x"}, {"sets", "three"}}})},
      {"update_fitness_sport", Json::array({s, Json{{"notes", "n"}, {"name", nullptr}}})},
      {"update_fitness_workout", Json::array({w, Json{{"status", "completed"}, {"difficulty", "hard"}}})},
      {"update_fitness_workout", Json::array({w, Json{{"status", "completed"}, {"difficulty", 11}}})},
      {"update_fitness_workout", Json::array({w, Json{{"status", "completed"}, {"difficulty", -1}}})},
      {"update_fitness_workout", Json::array({w, Json{{"status", "completed"}, {"difficulty", 7.5}}})},
      {"update_fitness_workout", Json::array({w, Json{{"notes", "n"}, {"duration", "x"}}})},
      {"update_fitness_exercise", Json::array({e, Json{{"notes", "n"}, {"order_index", nullptr}}})},
  };
  for (const Case& c : cases) {
    // Some cases pair a good field with a bad one, such as notes "n" with duration "x". The call
    // must check all fields before it writes the first. Difficulty has to be a whole number: 11,
    // -1 and 7.5 are refused, while 10 is accepted in NextWorkoutStaysOffClosedDays.
    EXPECT_THROW(api_.call(c.operation, c.args), std::exception) << c.operation << " " << c.args.dump();
    // Compared after each case against the same snapshot, so a partial write is reported with the
    // call that made it.
    EXPECT_EQ(everything(), before) << c.operation << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace quillet::api::testing

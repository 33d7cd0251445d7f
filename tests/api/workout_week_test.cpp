// A sport's week (its workouts on chosen weekdays), template exercises copied into new workouts,
// and the undo of a workout's completion.
#include <gtest/gtest.h>

#include <functional>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

// TODAY is a Monday: day(0) Mon, day(2) Wed, day(4) Fri, day(7) the next Monday.
class WorkoutWeekTest : public StudyTest {
 protected:
  // Fills in use_scheduling only when the case left it out, so a case can still pass false and get
  // a sport that plans nothing by itself. Returns the new sport's id.
  std::string sport(Json data) {
    data["use_scheduling"] = data.value("use_scheduling", true);
    return call("add_fitness_sport", data)["sport"]["id"];
  }
  std::string workout(const std::string& sport_id, int offset, const std::string& name = "Gym") {
    return call("add_fitness_workout",
                Json{{"sport_id", sport_id}, {"name", name}, {"scheduled_date", day(offset)}})["workout"]["id"];
  }
  // Sends a difficulty along with the status, and it is the difficulty that makes the completion
  // undoable. A test that needs a completion without an undo record calls update_fitness_workout
  // itself.
  void complete(const std::string& id, int difficulty = 8) {
    call("update_fitness_workout", id, Json{{"status", "completed"}, {"difficulty", difficulty}, {"notes", "ok"}});
  }
  // Reads the store instead of the API and returns copies, so a caller may delete workouts while
  // looping over the result. Completed and skipped workouts are left out.
  std::vector<Json> planned_of(const std::string& sport_id) {
    std::vector<Json> out;
    for (const Json& w : test_store().get_all_fitness_workouts())
      if (w["sport_id"] == sport_id && w["status"] == "planned") out.push_back(w);
    return out;
  }
  // A snapshot of the three tables a completion can touch, compared whole before and after a call.
  // Special dates are not part of it.
  Json everything() {
    return Json::array({test_store().get_all_fitness_sports(), test_store().get_all_fitness_workouts(),
                        test_store().get_all_fitness_exercises()});
  }
  // Adds a whole day off, then narrows it to 10:00-11:00. The times go to each entry that starts
  // on that day, so a day off added there earlier would become a timed block too.
  void timed_block(int offset) {
    add_special(day(offset), day(offset), "off");
    for (const Json& sd : test_store().get_all_special_dates())
      if (sd["start_date"] == day(offset))
        test_store().update_special_date(sd["id"], {{"start_time", "10:00"}, {"end_time", "11:00"}});
  }
};

// Completes one workout per case and checks the day of the one planned for it. The cases expect
// the first open chosen day after both today and the completed workout's own date: done on Monday
// for Thursday (3) gives Friday (4), and done late from day -3 gives Wednesday (2), not today.
// With days 2, 4 and 7 closed, the search goes on to the Wednesday after, day 9.
TEST_F(WorkoutWeekTest, NextWorkoutGoesToTheNextOpenChosenDay) {
  struct Case {
    const char* what;
    // Counted from Monday as 0 to Sunday as 6, which matches the day offsets of the first week
    // because TODAY is a Monday.
    Json weekdays;
    std::vector<std::pair<int, const char*>> special;  // day offset, "off" / "reduced" / "timed"
    int workout_day;
    std::vector<int> planned_too;  // other planned workouts of the sport
    int next;
  } cases[] = {
      {"Mon, Wed, Fri from Monday", {0, 2, 4}, {}, 0, {}, 2},
      {"Wednesday off", {0, 2, 4}, {{2, "off"}}, 0, {}, 4},
      {"Wednesday reduced", {0, 2, 4}, {{2, "reduced"}}, 0, {}, 4},
      {"a timed block keeps Wednesday open", {0, 2, 4}, {{2, "timed"}}, 0, {}, 2},
      {"every chosen day of the week closed", {0, 2, 4}, {{2, "off"}, {4, "off"}, {7, "reduced"}}, 0, {}, 9},
      {"Wednesday already holds one", {0, 2, 4}, {}, 0, {2}, 4},
      {"done ahead of its Thursday", {0, 3, 4}, {}, 3, {}, 4},
      {"done late: from today on", {0, 2, 4}, {}, -3, {}, 2},
      {"order of the list does not matter", {4, 0}, {}, 0, {}, 4},
      {"Sunday only", {6}, {}, 0, {}, 6},
      {"today itself is never the next", {0}, {}, 0, {}, 7},
  };
  for (const Case& c : cases) {
    // The special dates and workouts of the case before would close days for this one.
    test_store().clear_all_data();
    const std::string s = sport(Json{{"name", c.what}, {"weekdays", c.weekdays}});
    for (const auto& [offset, kind] : c.special) {
      // Comparing two const char* with == would compare addresses, so one side is made a string.
      if (std::string(kind) == "timed")
        timed_block(offset);
      else
        add_special(day(offset), day(offset), kind);
    }
    // These have to exist before the completion below, since that is when the next day is chosen.
    // Their other name keeps them out of the dates collected afterwards.
    for (int offset : c.planned_too) workout(s, offset, "other");
    // Taken before the workout is added, so neither adding nor completing it may change the sport.
    const Json spacing_before = test_store().get_fitness_sport(s);
    complete(workout(s, c.workout_day));
    std::vector<std::string> dates;
    // The completed workout is no longer planned, so the Gym workouts left are the ones the
    // completion made. Comparing the whole list also catches a second one, or none.
    for (const Json& w : planned_of(s))
      if (w["name"] == "Gym") dates.push_back(w["scheduled_date"]);
    EXPECT_EQ(dates, std::vector<std::string>{day(c.next)}) << c.what;
    // A week sets the days; the difficulty leaves the sport's spacing as it was.
    EXPECT_EQ(test_store().get_fitness_sport(s), spacing_before) << c.what;
  }
}

TEST_F(WorkoutWeekTest, AWeekClosedForEightWeeksFallsBackToTheFirstChosenDay) {
  const std::string s = sport(Json{{"name", "Gym"}, {"weekdays", {2}}});
  // Ten Wednesdays, days 2 to 65, are closed here, more than the eight weeks of the search. The
  // expected answer is then day 2, although it is a day off: the sport still gets a next workout.
  add_special(day(1), day(70), "off");
  complete(workout(s, 0));
  // Stops the test here if nothing was planned, because indexing an empty vector is undefined.
  ASSERT_EQ(planned_of(s).size(), 1u);
  EXPECT_EQ(planned_of(s)[0]["scheduled_date"], day(2));
}

// Without a week, or once it is cleared, the next workout is spaced on the difficulty as before.
TEST_F(WorkoutWeekTest, WithoutAWeekTheSpacingStays) {
  // Thursday is chosen so that a week still in force would show: it would give day 3, where the
  // spacing gives day 1.
  const std::string s = sport(Json{{"name", "Run"}, {"weekdays", {3}}});
  call("update_fitness_sport", s, Json{{"weekdays", nullptr}});
  EXPECT_EQ(test_store().get_fitness_sport(s)["weekdays"], nullptr);
  complete(workout(s, 0));
  ASSERT_EQ(planned_of(s).size(), 1u);
  EXPECT_EQ(planned_of(s)[0]["scheduled_date"], day(1));  // a new sport at 8: interval 1
  // Without a week the completion counts as a spacing step. With a week the sport's row stays as
  // it was.
  EXPECT_EQ(test_store().get_fitness_sport(s)["repetitions"], 1);
}

TEST_F(WorkoutWeekTest, WeekdaysAreListedAndBadListsRefused) {
  Json made = call("add_fitness_sport", Json{{"name", "Gym"}, {"weekdays", {4, 0, 2}}})["sport"];
  EXPECT_EQ(made["weekdays"], (Json{0, 2, 4}));
  const std::string s = made["id"];
  // The store holds the sorted list as text, while the API answers with an array. A sport without
  // a week has null, not an empty list.
  EXPECT_EQ(test_store().get_fitness_sport(s)["weekdays"], "[0, 2, 4]");
  EXPECT_EQ(call("get_fitness_sports")[0]["weekdays"], (Json{0, 2, 4}));
  EXPECT_EQ(call("add_fitness_sport", Json{{"name", "Run"}})["sport"]["weekdays"], nullptr);

  const Json before = everything();
  // Refused are an empty list, numbers outside 0 to 6, a day given twice, a fraction, a string
  // inside the list, and values that are no list.
  for (const Json& bad : {Json::array(), Json{7}, Json{-1}, Json{1, 1}, Json("0,2"), Json{1.5}, Json{{"mon", true}},
                          Json{Json("1")}, Json(true)}) {
    EXPECT_THROW(call("add_fitness_sport", Json{{"name", "x"}, {"weekdays", bad}}), std::exception) << bad.dump();
    // The notes are valid on their own. They must not be written when the weekdays beside them are
    // refused, which the comparison of the snapshots shows.
    EXPECT_THROW(call("update_fitness_sport", s, Json{{"notes", "n"}, {"weekdays", bad}}), std::exception)
        << bad.dump();
    EXPECT_EQ(everything(), before) << bad.dump();
  }
}

TEST_F(WorkoutWeekTest, NewWorkoutsCopyTheTemplateExercises) {
  const std::string s = sport(Json{{"name", "Gym"}});
  call("add_fitness_exercise",
       Json{{"sport_id", s}, {"name", "Squat"}, {"sets", 3}, {"reps", "8"}, {"order_index", 1}});
  // Added second but ordered first, so the copies have to keep the order of the templates and not
  // just their fields.
  call("add_fitness_exercise", Json{{"sport_id", s}, {"name", "Bench"}, {"weight", "60 kg"}, {"order_index", 0}});
  const Json templates = call("get_fitness_exercises", s);

  // Compares the copies with the templates position by position. The loop stops at the shorter
  // list, so a missing copy is reported by the size check instead of being read out of range.
  auto copies_of = [&](const std::string& workout_id) {
    const Json copies = call("get_fitness_exercises", s, workout_id);
    EXPECT_EQ(copies.size(), templates.size());
    for (std::size_t i = 0; i < copies.size() && i < templates.size(); ++i) {
      Json a = copies[i], b = templates[i];
      EXPECT_NE(a["id"], b["id"]);
      EXPECT_EQ(a["workout_id"], workout_id);
      // A copy has its own id, workout and creation time. Whatever is left after erasing these
      // must be equal, so a new exercise field is checked here without a change to the test.
      for (Json* x : {&a, &b})
        for (const char* key : {"id", "workout_id", "created_at"}) x->erase(key);
      EXPECT_EQ(a, b);
    }
  };
  const Json added = call("add_fitness_workout", Json{{"sport_id", s}, {"scheduled_date", day(0)}});
  const std::string w = added["workout"]["id"];
  EXPECT_EQ(added["exercises"].size(), 2u);
  copies_of(w);
  // The second way a workout comes about: planned by a completion instead of added by the user.
  // Both must get the copies.
  complete(w);
  ASSERT_EQ(planned_of(s).size(), 1u);
  copies_of(planned_of(s)[0]["id"]);
  EXPECT_EQ(call("get_fitness_exercises", s), templates);  // the templates stay as they were
}

// A completion taken back leaves the sports, workouts and exercises exactly as before it: the
// workout planned again, the workout it planned gone with its exercises, the sport's spacing back.
TEST_F(WorkoutWeekTest, UndoPutsEverythingBack) {
  struct Case {
    const char* what;
    Json sport;
  } cases[] = {
      {"spaced on the difficulty", Json{{"name", "Run"}}},
      {"on a week", Json{{"name", "Gym"}, {"weekdays", {0, 2, 4}}}},
      {"not planned", Json{{"name", "Swim"}, {"use_scheduling", false}}},
  };
  for (const Case& c : cases) {
    test_store().clear_all_data();
    const std::string s = sport(c.sport);
    call("add_fitness_exercise", Json{{"sport_id", s}, {"name", "Warm-up"}});
    const std::string w = workout(s, 0);
    // An earlier completion moved the sport's spacing on, so "back" is not the start state.
    complete(workout(s, -2), 6);
    // Removes what the earlier completion planned, so that w is the only planned workout left. For
    // the sport without scheduling there is nothing to remove.
    for (const Json& p : planned_of(s))
      if (p["id"] != w) call("delete_fitness_workout", p["id"]);
    const Json before = everything();
    complete(w, 9);
    // Guards the test itself: if completing changed nothing, the comparison after the undo would
    // prove nothing.
    EXPECT_NE(everything(), before) << c.what;
    const Json answer = call("undo_workout_completion", w);
    EXPECT_EQ(answer["success"], true) << c.what;
    // Only a sport with scheduling got a next workout, so only there can the undo remove one.
    EXPECT_EQ(answer["removed_next"], c.sport.value("use_scheduling", true)) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
    // Taken back once; a second undo has nothing left to take back.
    EXPECT_EQ(call("undo_workout_completion", w)["success"], false) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
  }
}

TEST_F(WorkoutWeekTest, UndoKeepsAPlannedWorkoutTheUserChanged) {
  // Declared outside the loop because the lambdas below capture it by reference and must see the
  // sport of the current case.
  std::string s;
  const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
      {"moved",
       [&](const std::string& next) {
         call("update_fitness_workout", next, Json{{"scheduled_date", day(5)}});
       }},
      {"an exercise added",
       [&](const std::string& next) {
         call("add_fitness_exercise", Json{{"sport_id", s}, {"workout_id", next}, {"name", "Row"}});
       }},
      {"skipped",
       [&](const std::string& next) {
         call("update_fitness_workout", next, Json{{"status", "skipped"}});
       }},
      {"deleted", [&](const std::string& next) { call("delete_fitness_workout", next); }},
  };
  // Gives null for a workout that is gone, so the deleted case compares null with null and shows
  // that the undo does not bring it back.
  auto find = [&](const std::string& id) {
    for (const Json& w : test_store().get_all_fitness_workouts())
      if (w["id"] == id) return w;
    return Json(nullptr);
  };
  for (const auto& [what, change] : cases) {
    test_store().clear_all_data();
    s = sport(Json{{"name", "Run"}});
    const Json sport_before = test_store().get_fitness_sport(s);
    const std::string w = workout(s, 0);
    complete(w);
    const std::string next = planned_of(s).at(0)["id"];
    change(next);
    // Taken after the user's change and before the undo, so the checks below see only what the
    // undo does.
    const Json next_after_change = find(next);
    const Json exercises_after_change = test_store().get_all_fitness_exercises();
    EXPECT_EQ(call("undo_workout_completion", w), (Json{{"success", true}, {"removed_next", false}})) << what;
    EXPECT_EQ(find(next), next_after_change) << what;
    EXPECT_EQ(test_store().get_all_fitness_exercises(), exercises_after_change) << what;
    EXPECT_EQ(find(w)["status"], "planned") << what;
    EXPECT_EQ(find(w)["difficulty"], nullptr) << what;
    EXPECT_EQ(test_store().get_fitness_sport(s), sport_before) << what;
  }
}

TEST_F(WorkoutWeekTest, UndoIsRefusedAndWritesNothing) {
  const std::string s = sport(Json{{"name", "Run"}});
  const std::string first = workout(s, 0);
  const std::string never = workout(s, 3);
  complete(first);
  // The workout the first completion planned was completed too: its spacing step came later.
  const std::string second = planned_of(s).at(0)["id"];
  complete(second);
  const std::string unplanned = workout(s, 9);
  call("update_fitness_workout", unplanned, Json{{"status", "completed"}});  // no difficulty: no record

  const Json before = everything();
  struct Case {
    const char* what;
    // Json and not a string, so that null and a number can be passed as ids. They must be answered
    // with an error as well, not with an exception.
    Json id;
  } cases[] = {
      {"a later completion came after it", first},
      {"never completed", never},
      {"completed without a difficulty", unplanned},
      {"no such workout", "nobody"},
      {"no id", nullptr},
      {"a number", 7},
  };
  for (const Case& c : cases) {
    const Json answer = call("undo_workout_completion", c.id);
    EXPECT_EQ(answer["success"], false) << c.what;
    EXPECT_TRUE(answer["error"].is_string()) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
  }
  // Taking the later one back first lets the earlier one go too.
  EXPECT_EQ(call("undo_workout_completion", second)["success"], true);
  EXPECT_EQ(call("undo_workout_completion", first)["success"], true);
  // Back to first and never: second, untouched again, was the one first's completion planned.
  std::vector<std::string> left;
  for (const Json& w : planned_of(s)) left.push_back(w["id"]);
  EXPECT_EQ(left, (std::vector<std::string>{first, never}));
  // Both completions are taken back, so both spacing steps are gone.
  EXPECT_EQ(test_store().get_fitness_sport(s)["repetitions"], 0);
}

// The undo record travels with the workout through an export and import, and a record that is
// not one (a hand-edited file) refuses the undo instead of writing from it.
TEST_F(WorkoutWeekTest, UndoRecordSurvivesAnImportAndABrokenOneIsRefused) {
  const std::string s = sport(Json{{"name", "Gym"}, {"weekdays", {1, 3}}});
  const std::string w = workout(s, 0);
  complete(w);
  const Json stored = everything();
  ASSERT_EQ(call("import_data", call("export_file")["text"])["success"], true);
  EXPECT_EQ(everything(), stored);
  EXPECT_EQ(call("undo_workout_completion", w)["success"], true);

  // Completes again because the undo above used up the first record.
  complete(w);
  // Three ways to be broken: text that is no JSON, JSON that is no object, and an object with the
  // expected keys whose date cannot be read.
  for (const Json& broken : {Json("not json"), Json("[]"), Json(R"({"before": {"scheduled_date": "soon"},
      "next": null, "next_exercises": [], "sport_before": null, "sport_after": null})")}) {
    // Written straight into the store, and before the snapshot, so a difference afterwards can
    // come only from the undo.
    test_store().update_fitness_workout(w, {{"completion_undo", broken}});
    const Json before = everything();
    EXPECT_EQ(call("undo_workout_completion", w)["success"], false) << broken.dump();
    EXPECT_EQ(everything(), before) << broken.dump();
  }
}

}  // namespace
}  // namespace quillet::api::testing

// Moving workouts off closed days, against a real database.
#include <gtest/gtest.h>

#include "backend/database/database.h"
#include "backend/scheduler/workouts.h"
#include "common/errors.h"
#include "planner_fixtures.h"
#include "storage_fixtures.h"
#include "support/test_support.h"

namespace quillet::scheduler {
namespace {

using quillet::testing::test_store;

using namespace quillet::scheduler::testing;

// Only an untimed "off" or "reduced" entry that covers the day closes it for workouts. A block
// with start and end times leaves the rest of the day usable, and other types do not count.
TEST(BlockedForWorkout, DaysOffAndReducedDaysClose) {
  const std::string d = "2025-01-10";
  struct Case {
    const char* what;
    std::vector<PlanSpecialDate> entries;
    bool closed;
  } cases[] = {
      {"nothing", {}, false},
      {"whole day off", {special(d, d, "off")}, true},
      {"reduced, any ceiling", {special(d, d, "reduced", 5)}, true},
      {"timed off block", {special(d, d, "off", 2, "18:00", "20:00")}, false},
      {"other type", {special(d, d, "gym closed")}, false},
      {"another day", {special("2025-01-11", "2025-01-12", "off")}, false},
  };
  for (const auto& c : cases) {
    // The same table runs through both overloads, date as text and date as parsed value, so the
    // two cannot drift apart.
    EXPECT_EQ(_blocked_for_workout(std::string_view(d), c.entries), c.closed) << c.what;
    EXPECT_EQ(_blocked_for_workout(parse_date_or_fail(d), c.entries), c.closed) << c.what;
  }
}

// Today is Wed 1 Jan 2025.
class Workouts : public quillet::testing::DataTest {
 protected:
  // Fixes today for each test, so that the relative days ds(n) and the written-out January dates
  // below refer to the same calendar.
  ScopedFixedClock clock{"2025-01-01"};
};

// Day 2 is closed. run1 cannot take day 3 because run2 is there, so it lands on day 4; swim1 may
// share day 3 with yoga1 and stops there.
TEST_F(Workouts, MovesPastTheSportsOwnWorkoutsOnly) {
  store_special_date(special_record(ds(2), ds(2), "off"));
  store_workout("run1", "run", ds(2), "planned", "Long run");
  store_workout("run2", "run", ds(3));  // the next day is the sport's own: skip it
  store_workout("swim1", "swim", ds(2));
  store_workout("yoga1", "yoga", ds(3));  // another sport's day does not hinder swimming
  Json moves = fix_workout_conflicts(test_store());
  EXPECT_EQ(moves, Json::parse(R"([
    {"id": "run1", "name": "Long run", "from": ")" +
                               ds(2) + R"(", "to": ")" + ds(4) + R"("},
    {"id": "swim1", "name": "Workout swim1", "from": ")" +
                               ds(2) + R"(", "to": ")" + ds(3) + R"("}])"));
  // The returned list and the stored rows are checked apart, since a move could be reported
  // without being saved.
  EXPECT_EQ(workout_date("run1"), ds(4));
  EXPECT_EQ(workout_date("run2"), ds(3));
  EXPECT_EQ(workout_date("swim1"), ds(3));
}

// Days 2 and 3 are closed, so "a" goes to day 4. "b" must then see that new place as taken and go
// on to day 5, which fails if the occupied days are read once and not updated after each move.
TEST_F(Workouts, TwoWorkoutsOfOneSportOnAClosedDay) {
  store_special_date(special_record(ds(2), ds(3), "reduced", 5));
  store_workout("a", "run", ds(2));
  store_workout("b", "run", ds(2));
  Json moves = fix_workout_conflicts(test_store());
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0]["to"], ds(4));
  EXPECT_EQ(moves[1]["to"], ds(5));
  EXPECT_EQ(workout_date("a"), ds(4));
  EXPECT_EQ(workout_date("b"), ds(5));
}

// Each workout stays put for its own reason. "past" lies in the closed range but before today,
// "done" and "other" are not planned, "undated" has no day to compare, and "timed" meets only a
// timed block.
TEST_F(Workouts, WorkoutsThatAreNotMoved) {
  store_special_date(special_record(ds(-3), ds(2), "off"));
  store_special_date(special_record(ds(8), ds(8), "off", 2, "07:00", "08:00"));
  store_workout("past", "run", ds(-1));
  store_workout("done", "run", ds(1), "completed");
  store_workout("other", "run", ds(1), "maybe");
  store_workout("undated", "run", nullptr);
  store_workout("timed", "run", ds(8));
  EXPECT_EQ(fix_workout_conflicts(test_store()), Json::array());
  EXPECT_EQ(workout_date("past"), ds(-1));
  EXPECT_EQ(workout_date("done"), ds(1));
  EXPECT_EQ(workout_date("other"), ds(1));
  EXPECT_EQ(workout_date("timed"), ds(8));
}

// The search tries the 59 days after the workout's own day. From day 2 these are days 3 to 61, so
// a closure through day 61 leaves nothing, while one through day 60 leaves exactly the last
// candidate.
TEST_F(Workouts, SearchStopsAfterFiftyNineDays) {
  store_workout("w", "run", ds(2));
  // Closed from day 2 through day 61: the days 1..59 after day 2 are all closed.
  Json long_break = Json::array({special_record(ds(2), ds(61), "off")});
  // Special dates passed in the options take the place of stored ones. No move happens here, so
  // the second call below starts from day 2 again.
  EXPECT_EQ(fix_workout_conflicts(test_store(), {.special_dates = long_break}), Json::array());
  EXPECT_EQ(workout_date("w"), ds(2));
  Json shorter = Json::array({special_record(ds(2), ds(60), "off")});
  EXPECT_EQ(fix_workout_conflicts(test_store(), {.special_dates = shorter})[0]["to"], ds(61));
}

// Compared as text, "2025-01-05x" sorts between "2025-01-05" and "2025-01-06" and so counts as
// closed; the failure comes only when a new day has to be worked out from it. The move made before
// that stays stored, so the run is not rolled back as a whole.
TEST_F(Workouts, UnreadableDateOnAClosedDayFailsAfterEarlierMoves) {
  store_special_date(special_record("2025-01-05", "2025-01-06", "off"));
  store_workout("good", "run", "2025-01-05");
  store_workout("bad", "swim", "2025-01-05x");  // inside the range as text, not a date
  EXPECT_THROW(fix_workout_conflicts(test_store()), Failure);
  EXPECT_EQ(workout_date("good"), "2025-01-07");
  EXPECT_EQ(workout_date("bad"), "2025-01-05x");
}

// The search begins the day after the later of the two dates: a workout on day 5 goes to day 6,
// one on day -4 goes to day 1. A missing or unreadable date counts as today instead of failing.
TEST_F(Workouts, SkipStartsFromTheLaterOfItsDateAndToday) {
  struct Case {
    const char* what;
    Json date;
    Json expected;
  } cases[] = {
      {"five days ahead", ds(5), ds(6)}, {"in the past", ds(-4), ds(1)},        {"today", ds(0), ds(1)},
      {"no date", nullptr, ds(1)},       {"unreadable date", "someday", ds(1)},
  };
  for (const auto& c : cases) {
    store_workout("w", "run", c.date);
    EXPECT_EQ(skip_workout(test_store(), "w", {.special_dates = Json::array()}), c.expected) << c.what;
    EXPECT_EQ(workout_date("w"), c.expected) << c.what;
    // The next case stores a workout under the same id, so this one has to go first.
    test_store().delete_fitness_workout("w");
  }
}

// Starting from day 0, day 1 is taken by "mine" and day 2 is closed. Day 3 holds only a completed
// run and another sport's workout, neither of which blocks it.
TEST_F(Workouts, SkipAvoidsClosedDaysAndTheSportsPlannedWorkouts) {
  store_special_date(special_record(ds(2), ds(2), "reduced"));
  store_workout("w", "run", ds(0), "completed");  // the status is not looked at
  store_workout("mine", "run", ds(1));
  store_workout("done", "run", ds(3), "completed");  // not planned: the day stays free
  store_workout("theirs", "swim", ds(3));
  EXPECT_EQ(skip_workout(test_store(), "w"), ds(3));
  EXPECT_EQ(workout_date("w"), ds(3));
  // Skipping changes the day alone; the completed status must survive the update.
  Json all = test_store().get_all_fitness_workouts();
  for (const Json& w : all) {
    if (w["id"] == "w") {
      EXPECT_EQ(w["status"], "completed");
    }
  }
}

// Null stands for two outcomes: an unknown id, and no open day among the 59 candidates. From day 3
// those are days 4 to 62, all closed here, and the workout keeps its date.
TEST_F(Workouts, SkipWithoutAnswer) {
  EXPECT_TRUE(skip_workout(test_store(), "nobody").is_null());
  store_workout("w", "run", ds(3));
  Json closed = Json::array({special_record(ds(4), ds(62), "off")});
  EXPECT_TRUE(skip_workout(test_store(), "w", {.special_dates = closed}).is_null());
  EXPECT_EQ(workout_date("w"), ds(3));
}

// A first success gives an interval of 1 day, a second gives 6, and a hard workout sets
// repetitions back to 0 and lowers the ease. Closed days shift only the answered date: with days 1
// and 2 closed the answer is day 3, yet the stored interval remains 1.
TEST_F(Workouts, NextWorkoutSpacingAndClosedDays) {
  // Stores a complete sport row, since the update in the loop below changes only three of its
  // columns.
  auto sport = [](double ease, int interval, int repetitions) {
    Json s = {{"id", "run"},
              {"name", "Running"},
              {"color", "#9065B0"},
              {"icon", "x"},
              {"show_in_calendar", 1},
              {"use_scheduling", 1},
              {"ease_factor", ease},
              {"interval", interval},
              {"repetitions", repetitions},
              {"notes", ""},
              {"created_at", "2024-12-01T09:00:00"}};
    test_store().add_fitness_sport(s);
    return s;
  };
  struct Case {
    const char* what;
    Json sport;
    int difficulty;
    Json closed;  // special dates
    std::string date;
    double ease;
    int interval, repetitions;
  } cases[] = {
      {"new sport, difficulty 8",
       {{"ease_factor", 2.5}, {"interval", 2}, {"repetitions", 0}},
       8,
       Json::array(),
       ds(1),
       2.5,
       1,
       1},
      {"second success",
       {{"ease_factor", 2.5}, {"interval", 1}, {"repetitions", 1}},
       8,
       Json::array(),
       ds(6),
       2.5,
       6,
       2},
      {"hard workout resets",
       {{"ease_factor", 2.5}, {"interval", 6}, {"repetitions", 2}},
       3,
       Json::array(),
       ds(1),
       2.5 - 0.275,
       1,
       0},
      {"tomorrow closed",
       {{"ease_factor", 2.5}, {"interval", 2}, {"repetitions", 0}},
       8,
       Json::array({special_record(ds(1), ds(2), "off")}),
       ds(3),
       2.5,
       1,
       1},
      {"fourteen days closed",
       {{"ease_factor", 2.5}, {"interval", 2}, {"repetitions", 0}},
       8,
       Json::array({special_record(ds(1), ds(14), "reduced")}),
       ds(2),
       2.5,
       1,
       1},
      {"fifteenth day open",
       {{"ease_factor", 2.5}, {"interval", 2}, {"repetitions", 0}},
       8,
       Json::array({special_record(ds(1), ds(13), "off")}),
       ds(14),
       2.5,
       1,
       1},
      {"stored nulls take the defaults",
       {{"ease_factor", nullptr}, {"interval", nullptr}, {"repetitions", nullptr}},
       10,
       Json::array(),
       ds(1),
       2.6,
       1,
       1},
  };
  for (const Case& c : cases) {
    Json s = sport(2.5, 2, 0);
    test_store().update_fitness_sport("run", c.sport);
    // Read back after the update so that the scheduler gets the row as stored, nulls included, and
    // not the values the helper returned.
    s = test_store().get_fitness_sport("run");
    EXPECT_EQ(schedule_next_workout(test_store(), s, c.difficulty, {.special_dates = c.closed}), c.date) << c.what;
    Json stored = test_store().get_fitness_sport("run");
    // The ease is a floating-point result, such as 2.5 - 0.275, so it is compared within a
    // tolerance; the two counts must match exactly.
    EXPECT_NEAR(stored["ease_factor"].get<double>(), c.ease, 1e-9) << c.what;
    EXPECT_EQ(stored["interval"], c.interval) << c.what;
    EXPECT_EQ(stored["repetitions"], c.repetitions) << c.what;
    test_store().delete_fitness_sport("run");
  }
}

// No options are passed, so day 1 is closed only through the stored record and the answer moves to
// day 2. The sport itself is never stored; only the returned date is checked.
TEST_F(Workouts, NextWorkoutReadsStoredSpecialDatesWhenNoneAreGiven) {
  store_special_date(special_record(ds(1), ds(1), "off"));
  Json s = {{"id", "run"}, {"ease_factor", 2.5}, {"interval", 2}, {"repetitions", 0}};
  EXPECT_EQ(schedule_next_workout(test_store(), s, 9), ds(2));
}

}  // namespace
}  // namespace quillet::scheduler

// get_today: one day's sessions, flashcards due and workouts in one call, equal to the reads it
// combines, and the warning that a day off tomorrow ends the study streak.
#include <gtest/gtest.h>

#include <map>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

class TodayOpsTest : public StudyTest {
 protected:
  std::string sport(const std::string& name) { return call("add_fitness_sport", Json{{"name", name}})["sport"]["id"]; }
  std::string workout(const std::string& sport_id, const std::string& date, const std::string& name) {
    return call("add_fitness_workout",
                Json{{"sport_id", sport_id}, {"name", name}, {"scheduled_date", date}})["workout"]["id"];
  }
  std::string card(const std::string& question) {
    return call("add_flashcard", Json{{"question", question}, {"answer", "a"}})["card"]["id"];
  }

  // What the three reads answer for `date`, each asked on that day.
  Json expected_on(const std::string& date, const std::vector<std::string>& sports) {
    ScopedFixedClock on{date};
    const Json due = call("get_due_flashcards");
    Json questions = Json::array();
    for (const Json& c : due["cards"])
      if (questions.size() < 3) questions.push_back({{"id", c["id"]}, {"question", c["question"]}});
    std::map<std::string, Json> workouts;
    for (const std::string& s : sports)
      for (const Json& w : call("get_fitness_workouts", s))
        if (w["scheduled_date"] == date) workouts[w["id"]] = w;
    return Json{
        {"sessions", call("get_today_sessions")},
        {"flashcards_due", {{"count", due["due"]}, {"questions", questions}, {"new_waiting", due["new_waiting"]}}},
        {"workouts", workouts}};
  }
};

// get_today for each day against the reads it combines asked on that day: the sessions as
// get_today_sessions lists them (a reduced day drops topics, a day off drops everything, the
// completed come last), the due cards under the limit of new ones, the day's workouts of every
// sport with their exercises.
TEST_F(TodayOpsTest, EqualsTheReadsItCombines) {
  const std::string fragile = add_reviewed("Fragile", 2.0, 9, 1);
  const std::string solid = add_reviewed("Solid", 40.0, 2, 4);
  const std::string fresh = add_topic("Fresh", Json::object(), 2);
  for (int offset : {0, 1, 2, 3}) {
    add_session(solid, day(offset));
    add_session(fragile, day(offset));
    add_session(fresh, day(offset), "auto", offset == 0 ? "completed" : "scheduled");
  }
  add_special(day(1), day(1), "reduced", 2);
  add_special(day(2), day(2), "off");

  call("update_settings", Json{{"new_cards_per_day", 2}});
  for (const char* q : {"one", "two", "three", "four"}) card(q);
  const std::string answered = card("answered");
  call("grade_flashcard", answered, "again");  // due again tomorrow

  const std::string gym = sport("Gym"), run = sport("Run");
  call("add_fitness_exercise", Json{{"sport_id", gym}, {"name", "Squat"}});  // the template
  for (int offset : {0, 3}) {
    const std::string w = workout(gym, day(offset), "Legs");
    call("add_fitness_exercise", Json{{"sport_id", gym}, {"workout_id", w}, {"name", "Lunge"}});
    workout(run, day(offset), "Easy run");
  }
  workout(run, day(1), "Tempo");
  call("update_fitness_workout", workout(run, day(0), "Done run"), Json{{"status", "completed"}});

  for (int offset : {0, 1, 2, 3, 9}) {
    const std::string date = day(offset);
    const Json expected = expected_on(date, {gym, run});
    ScopedFixedClock now{TODAY};
    const Json got = call("get_today", date);
    EXPECT_EQ(got["date"], date);
    EXPECT_EQ(got["sessions"], expected["sessions"]) << date;
    EXPECT_EQ(got["flashcards_due"], expected["flashcards_due"]) << date;
    std::map<std::string, Json> workouts;
    for (const Json& w : got["workouts"]) workouts[w["id"]] = w;
    EXPECT_EQ(Json(workouts), expected["workouts"]) << date;
  }
  // The day itself was worth checking: the lists differ between the days.
  ScopedFixedClock now{TODAY};
  const Json today = call("get_today");
  EXPECT_EQ(today["date"], TODAY);
  EXPECT_EQ(today["sessions"].size(), 3u);
  EXPECT_EQ(today["sessions"][2]["status"], "completed");
  // The wrong answer of today was a new card: one more of the limit of two is left.
  EXPECT_EQ(today["flashcards_due"]["count"], 1);
  EXPECT_EQ(today["flashcards_due"]["new_waiting"], 3);
  EXPECT_EQ(today["workouts"].size(), 3u);
  EXPECT_EQ(call("get_today", nullptr), today);
  EXPECT_EQ(call("get_today", ""), today);
  EXPECT_EQ(call("get_today", day(2))["sessions"], Json::array());
  EXPECT_EQ(call("get_today", day(1))["sessions"].size(), 2u);  // priority 4 is not allowed
  EXPECT_EQ(call("get_today", day(1))["flashcards_due"]["count"], 3);
}

TEST_F(TodayOpsTest, RefusesWhatIsNoDate) {
  for (const Json& bad : {Json("soon"), Json("2026-02-30"), Json(20260302), Json::object(), Json("2026-3-2")}) {
    const Json answer = call("get_today", bad);
    EXPECT_EQ(answer["success"], false) << bad.dump();
    EXPECT_TRUE(answer["error"].is_string()) << bad.dump();
  }
}

// Whether Today warns that a day off tomorrow ends the streak, by the streak's own rule: a day
// without a session that counts ends it, so only a whole day off with nothing on it does, and
// only when there is a streak (or today's start of one) to end.
TEST_F(TodayOpsTest, DayOffTomorrowEndsTheStreak) {
  struct Case {
    const char* what;
    int streak_days;        // completed days before today
    bool session_today;     // a planned session today
    const char* tomorrow;   // "off", "timed", "reduced" or "" for an open day
    bool session_tomorrow;  // a pinned session on tomorrow
    const char* missed_tomorrow;
    bool warns;
  } cases[] = {
      {"a streak and a day off", 2, false, "off", false, nullptr, true},
      {"today would start one", 0, true, "off", false, nullptr, true},
      {"nothing to end", 0, false, "off", false, nullptr, false},
      {"an open day", 3, true, "", false, nullptr, false},
      {"a reduced day", 3, true, "reduced", false, nullptr, false},
      {"only a timed block", 3, true, "timed", false, nullptr, false},
      {"a session kept on the day off", 3, true, "off", true, nullptr, false},
      {"only a skipped session on it", 3, true, "off", false, "skipped", true},
  };
  for (const Case& c : cases) {
    test_store().clear_all_data();
    const std::string t = add_topic("T");
    for (int d = 1; d <= c.streak_days; ++d) add_session(t, day(-d), "auto", "completed");
    if (c.session_today) add_session(t, day(0));
    const std::string kind = c.tomorrow;
    if (kind == "timed") {
      add_special(day(1), day(1), "off");
      Json sd = test_store().get_all_special_dates()[0];
      test_store().update_special_date(sd["id"], Json{{"start_time", "10:00"}, {"end_time", "12:00"}});
    } else if (!kind.empty()) {
      add_special(day(1), day(1), kind);
    }
    if (c.session_tomorrow) add_session(t, day(1), "manual");
    if (c.missed_tomorrow) add_session(t, day(1), "manual", c.missed_tomorrow);
    const Json streak = call("get_today")["streak"];
    EXPECT_EQ(streak["days"], c.streak_days) << c.what;
    EXPECT_EQ(streak["day_off_tomorrow_ends_it"], c.warns) << c.what;
  }
}

}  // namespace
}  // namespace quillet::api::testing

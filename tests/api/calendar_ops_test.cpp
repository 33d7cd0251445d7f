// Exams, special dates and study restrictions through the API: the records as built, the
// rebuild each change runs, workouts moved off closed days, and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "common/errors.h"
#include "plan_fixture.h"

namespace quillet::api {
namespace {

using namespace quillet::api::testing;

using Keys = std::vector<std::string>;

// A special date or restriction as stored: the record as built, and the two columns of a
// series, empty for an entry made on its own.
Json as_stored(Json record) {
  // Answers of the add calls lack these two keys while the stored records have them, so the tests
  // add them before comparing.
  record["series_id"] = nullptr;
  record["series_rule"] = nullptr;
  return record;
}
// A special date as stored also names the busy calendar it came from, none for the user's own.
Json as_stored_day(Json record) {
  // Restrictions have no such column, which is why this is kept apart from as_stored.
  record = as_stored(std::move(record));
  record["busy_calendar_id"] = nullptr;
  return record;
}

TEST_F(PlanTest, AnExamTwoWeeksAwayBringsAReviewForward) {
  // Well remembered: without an exam the next review is a month away.
  std::string t =
      add_topic("Calculus", 3, "Math",
                {{"stability", 30.0}, {"difficulty", 5.0}, {"repetitions", 2}, {"last_review_date", day(-1)}});
  api_.call("recalculate_schedule");
  // Dates are texts with the year first, so comparing them as text orders them by time. at(0)
  // throws if nothing was planned, which fails the test.
  const std::string without = dates(t).at(0);
  // Makes sure the exam has something to move: the first review must lie beyond the exam's date.
  EXPECT_GT(without, day(14));

  // Importance, subject and notes are left out, and the checks below pin their defaults. No
  // rebuild is called for, because add_exam runs one.
  Json r = api_.call("add_exam", args({{"name", "Final"}, {"exam_date", day(14)}, {"topic_ids", {t}}}));
  Json exam = r["exam"];
  EXPECT_EQ(keys(r), (Keys{"success", "exam"}));
  EXPECT_EQ(keys(exam), (Keys{"id", "name", "subject", "exam_date", "importance", "topic_ids", "notes", "created_at"}));
  EXPECT_EQ(exam["subject"], "");
  EXPECT_EQ(exam["importance"], 2);
  EXPECT_EQ(exam["topic_ids"], Json::array({t}));
  EXPECT_EQ(exam["notes"], "");
  // The first ten characters are the date; the time of day varies from run to run.
  EXPECT_EQ(exam["created_at"].get<std::string>().substr(0, 10), TODAY);
  EXPECT_EQ(quillet::testing::test_store().get_all_exams(), Json::array({exam}));
  EXPECT_LT(dates(t).at(0), day(14));  // reviewed before the exam
  // The planned reviews before the exam say why they are there.
  for (const Json& s : api_.call("get_sessions"))
    if (s["topic_id"] == t && s["status"] == "scheduled" && s["scheduled_date"] < day(14)) {
      // Only sessions before the exam get here, so n is at least 1. A session on day 11 gives 3
      // and the text "3 days before the exam"; day 13 gives the singular.
      const long long n = days_between(*parse_date(s["scheduled_date"].get<std::string>()), *parse_date(day(14)));
      EXPECT_EQ(s["why"],
                "Exam preparation \u2014 " + std::to_string(n) + (n == 1 ? " day" : " days") + " before the exam");
    }

  api_.call("delete_exam", args(exam["id"]));
  EXPECT_EQ(quillet::testing::test_store().get_all_exams(), Json::array());
  // Deleting the exam replans as well, and the review returns to the date it had without one.
  EXPECT_EQ(dates(t).at(0), without);
}

TEST_F(PlanTest, ExamImportanceIsAWholeNumber) {
  // Text is read with the blanks around it ignored, 4.9 is cut to 4 rather than rounded to 5, and
  // true counts as 1.
  const std::pair<Json, int> cases[] = {{" 3 ", 3}, {4.9, 4}, {true, 1}, {1, 1}};
  for (const auto& [given, stored] : cases) {
    Json r = api_.call("add_exam", args({{"name", "E"}, {"exam_date", day(20)}, {"importance", given}}));
    EXPECT_EQ(r["exam"]["importance"], stored) << given.dump();
  }
  // Four inputs, four records: equal names and dates do not replace each other.
  EXPECT_EQ(quillet::testing::test_store().get_all_exams().size(), 4u);
}

TEST_F(PlanTest, ADayOffMovesSessionsAndAWorkoutOffIt) {
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"}) add_topic(name);
  api_.call("recalculate_schedule");
  // Without sessions in the range beforehand, the zero expected after the day off would say
  // nothing.
  ASSERT_GT(sessions_between(day(1), day(3)), 0);
  // Placed in the middle of the closed days, so a move by one day would still land on a closed
  // one.
  add_workout("w", day(2));

  Json r = api_.call("add_special_date",
                     args({{"name", "Trip"}, {"start_date", day(1)}, {"end_date", day(3)}, {"date_type", "off"}}));
  EXPECT_EQ(keys(r), (Keys{"success", "special_date", "workouts_moved"}));
  EXPECT_EQ(r["workouts_moved"], 1);
  // Days 1 to 3 are closed, which makes day 4 the first open one.
  EXPECT_EQ(workout_date("w"), day(4));
  EXPECT_EQ(sessions_between(day(1), day(3)), 0);
  // Eight topics with two reviews each: the sessions were moved, not dropped.
  EXPECT_EQ(plan().size(), 16u);  // every topic still has both reviews

  // Removing the day off replans but leaves the workout where it went.
  api_.call("delete_special_date", args(r["special_date"]["id"]));
  // Sessions are planned afresh by each rebuild and so return to the freed days. A workout is only
  // ever moved here, and nothing remembers its old date.
  EXPECT_GT(sessions_between(day(1), day(3)), 0);
  EXPECT_EQ(workout_date("w"), day(4));
}

// The type is "off" as in the test before, but the times limit it to one hour, so the day stays
// open for sessions and workouts.
TEST_F(PlanTest, ATimedBlockMovesNothing) {
  for (const char* name : {"A", "B", "C"}) add_topic(name);
  api_.call("recalculate_schedule");
  add_workout("w", day(1));
  auto before = plan();
  Json r = api_.call("add_special_date", args({{"name", "Dentist"},
                                               {"start_date", day(1)},
                                               {"date_type", "off"},
                                               {"start_time", "09:00"},
                                               {"end_time", "10:00"}}));
  EXPECT_EQ(r["workouts_moved"], 0);
  EXPECT_EQ(workout_date("w"), day(1));
  // The rebuild may give sessions new ids, so only the dates are compared, sorted because their
  // order follows from the ids or the plan.
  std::vector<std::string> days_before, days_after;
  for (const auto& [id, date] : before) days_before.push_back(date);
  for (const auto& [id, date] : plan()) days_after.push_back(date);
  std::sort(days_before.begin(), days_before.end());
  std::sort(days_after.begin(), days_after.end());
  EXPECT_EQ(days_after, days_before);
}

TEST_F(PlanTest, SpecialDateAsBuiltAndTheDaysItCovers) {
  std::string t = add_topic("New");  // its first review wants tomorrow
  // first_review shows whether the entry closes day 1: the review waits for day 2 if it does and
  // stays on day 1 if not.
  struct Case {
    const char* what;
    Json input;
    Json end_date;
    std::string first_review;
  } cases[] = {
      {"no end date: the start day only",
       {{"name", "Off"}, {"start_date", day(1)}, {"date_type", "off"}},
       day(1),
       day(2)},
      {"empty end date: stored, covers nothing",
       {{"name", "Off"}, {"start_date", day(1)}, {"end_date", ""}, {"date_type", "off"}},
       "",
       day(1)},
  };
  for (const auto& c : cases) {
    // Cleared first, so the dates checked below can only come from the rebuild that
    // add_special_date runs.
    for (const auto& [id, date] : plan()) quillet::testing::test_store().delete_session(id);
    Json sd = api_.call("add_special_date", args(c.input))["special_date"];
    EXPECT_EQ(sd["end_date"], c.end_date) << c.what;
    EXPECT_EQ(dates(t).at(0), c.first_review) << c.what;
    // Removed again, or this entry would still affect the next case and the stored list at the
    // end.
    api_.call("delete_special_date", args(sd["id"]));
  }

  // Leaves out the type, the ceiling and the end date to pin their defaults. Empty times become
  // null in a new entry, and a key the record does not know is dropped.
  Json sd = api_.call("add_special_date", args({{"name", "Light"},
                                                {"start_date", day(5)},
                                                {"start_time", ""},
                                                {"end_time", ""},
                                                {"ignored", 1}}))["special_date"];
  EXPECT_EQ(keys(sd), (Keys{"id", "name", "start_date", "end_date", "date_type", "max_priority", "start_time",
                            "end_time", "created_at"}));
  EXPECT_EQ(sd["date_type"], "reduced");
  EXPECT_EQ(sd["max_priority"], 2);
  EXPECT_EQ(sd["start_time"], nullptr);
  EXPECT_EQ(sd["end_time"], nullptr);
  // The entries of the cases above are deleted, so this is the only one left.
  EXPECT_EQ(quillet::testing::test_store().get_all_special_dates(), Json::array({as_stored_day(sd)}));
}

TEST_F(PlanTest, EditsKeepTheEditableKeysAsGiven) {
  Json exam = api_.call("add_exam", args({{"name", "Final"}, {"exam_date", day(30)}}))["exam"];
  Json sd = api_.call("add_special_date", args({{"name", "Light"}, {"start_date", day(5)}}))["special_date"];
  // Keys an edit must not touch, and one no record has. They are merged into each edit only after
  // the expected record is built, so they would show up as a difference if stored.
  const Json forged = {{"id", "other"}, {"created_at", "forged"}, {"colour", "red"}};

  // The topic id belongs to no topic and is stored as given. The importance is sent as text to
  // show that an edit converts it as a new exam does.
  Json exam_edit = {{"name", "Resit"},      {"notes", "room 4"},    {"subject", "Art"},
                    {"exam_date", day(20)}, {"topic_ids", {"t-x"}}, {"importance", "3"}};
  Json expected_exam = exam;
  for (auto it = exam_edit.begin(); it != exam_edit.end(); ++it) expected_exam[it.key()] = it.value();
  expected_exam["importance"] = 3;  // the column keeps whole numbers
  exam_edit.update(forged);
  EXPECT_EQ(api_.call("update_exam", args(exam["id"], exam_edit)), (Json{{"success", true}}));
  EXPECT_EQ(quillet::testing::test_store().get_all_exams(), Json::array({expected_exam}));

  // Empty times stay empty texts here, unlike in a new entry.
  Json sd_edit = {{"name", "Busy"},    {"start_date", day(6)}, {"end_date", day(7)}, {"date_type", "off"},
                  {"max_priority", 1}, {"start_time", ""},     {"end_time", ""}};
  // Starts from the record as created, so keys the edit leaves out must keep their old values.
  Json expected_sd = sd;
  for (auto it = sd_edit.begin(); it != sd_edit.end(); ++it) expected_sd[it.key()] = it.value();
  sd_edit.update(forged);
  EXPECT_EQ(api_.call("update_special_date", args(sd["id"], sd_edit)),
            (Json{{"success", true}, {"workouts_moved", 0}}));
  // Read through the API this time, which returns the stored form with the series and busy
  // calendar columns.
  EXPECT_EQ(api_.call("get_special_dates"), Json::array({as_stored_day(expected_sd)}));
}

TEST_F(PlanTest, SpecialDatesAndRestrictionsAreListedByStartDate) {
  // Added out of order, so a list in order of creation would be 6, 2, 4 and fail.
  for (int d : {6, 2, 4}) {
    api_.call("add_special_date", args({{"name", "S"}, {"start_date", day(d)}}));
    api_.call("add_study_restriction", args({{"subject", "Math"}, {"start_date", day(d)}}));
  }
  for (const char* op : {"get_special_dates", "get_study_restrictions"}) {
    std::vector<std::string> starts;
    for (const Json& r : api_.call(op)) starts.push_back(r["start_date"]);
    EXPECT_EQ(starts, (std::vector<std::string>{day(2), day(4), day(6)})) << op;
  }
}

TEST_F(PlanTest, ARestrictionPausesItsSubject) {
  std::string math = add_topic("Algebra");
  std::string art = add_topic("Painting", 3, "Art");
  // The three ways to give no end date: key missing, null and empty text. Each ends the
  // restriction on its start day, unlike a special date, which stores an empty end and refuses
  // null.
  for (std::optional<Json> end : {std::optional<Json>(), std::optional<Json>(nullptr), std::optional<Json>("")}) {
    Json input = {{"subject", "Math"}, {"start_date", day(1)}};
    // An optional without a value leaves the key out; one holding null sends it.
    if (end) input["end_date"] = *end;
    Json r = api_.call("add_study_restriction", args(input));
    EXPECT_EQ(keys(r), (Keys{"success", "restriction"}));
    EXPECT_EQ(r["restriction"]["end_date"], day(1)) << input.dump();
    // Removed so that the stored list further down holds a single restriction.
    api_.call("delete_study_restriction", args(r["restriction"]["id"]));
  }

  Json r =
      api_.call("add_study_restriction", args({{"subject", "Math"}, {"start_date", day(1)}, {"end_date", day(5)}}));
  Json restriction = r["restriction"];
  EXPECT_EQ(keys(restriction),
            (Keys{"id", "name", "scope", "subject", "topic_id", "topic_name", "start_date", "end_date", "created_at"}));
  EXPECT_EQ(restriction["name"], "");
  // The scope was not given; a subject alone makes it "subject" and leaves both topic fields null.
  EXPECT_EQ(restriction["scope"], "subject");
  EXPECT_EQ(restriction["topic_id"], nullptr);
  EXPECT_EQ(restriction["topic_name"], nullptr);
  EXPECT_EQ(quillet::testing::test_store().get_all_study_restrictions(), Json::array({as_stored(restriction)}));
  // The paused subject waits until after day 5 while the other still starts on day 1, so the pause
  // reaches only its own subject.
  EXPECT_GT(dates(math).at(0), day(5));
  EXPECT_EQ(dates(art).at(0), day(1));

  api_.call("delete_study_restriction", args(restriction["id"]));
  // Lifting the restriction replans at once, without a separate call.
  EXPECT_EQ(dates(math).at(0), day(1));
}

TEST_F(PlanTest, UnknownIdsAndEmptyEditsStillRebuild) {
  Json exam = api_.call("add_exam", args({{"name", "Final"}, {"exam_date", day(30)}}))["exam"];
  Json sd = api_.call("add_special_date", args({{"name", "Light"}, {"start_date", day(9)}}))["special_date"];
  std::string t = add_topic("Waiting");  // has no sessions until a rebuild runs
  // None of these keys can be edited, so an edit made of them changes nothing, yet it must succeed
  // and rebuild.
  const Json no_change = {{"id", "x"}, {"created_at", "forged"}, {"colour", "red"}};
  struct Case {
    const char* op;
    Json arguments;
    Json answer;
  } cases[] = {
      {"update_exam", args("no-such-exam", {{"name", "X"}}), {{"success", true}}},
      {"update_exam", args(exam["id"], no_change), {{"success", true}}},
      {"delete_exam", args("no-such-exam"), {{"success", true}}},
      {"update_special_date", args("no-such-date", {{"name", "X"}}), {{"success", true}, {"workouts_moved", 0}}},
      {"update_special_date", args(sd["id"], no_change), {{"success", true}, {"workouts_moved", 0}}},
      {"delete_special_date", args("no-such-date"), {{"success", true}}},
      {"delete_study_restriction", args("no-such-restriction"), {{"success", true}}},
      {"recalculate_schedule", Json::array(), {{"success", true}}},
  };
  for (const auto& c : cases) {
    // Clears the plan before each call, so the two reviews found afterwards prove that this very
    // call ran a rebuild.
    for (const auto& [id, date] : plan()) quillet::testing::test_store().delete_session(id);
    // An unknown id gets the same answer as a known one. The edits of special dates also report
    // how many workouts they moved, here none.
    EXPECT_EQ(api_.call(c.op, c.arguments), c.answer) << c.op;
    EXPECT_EQ(dates(t).size(), 2u) << c.op;
  }
  // The edits with the forged keys named these two records, which must be exactly as created.
  EXPECT_EQ(quillet::testing::test_store().get_all_exams(), Json::array({exam}));
  EXPECT_EQ(quillet::testing::test_store().get_all_special_dates(), Json::array({as_stored_day(sd)}));
  // An unknown id is not an error and leaves no record in the log.
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(PlanTest, RefusedInputWritesNothingAndIsLoggedOnce) {
  // One exam and one special date exist before the bad calls, so the edits have a real target and
  // any change to it shows.
  Json exam = api_.call("add_exam", args({{"name", "Final"}, {"exam_date", day(30)}}))["exam"];
  Json sd = api_.call("add_special_date", args({{"name", "Light"}, {"start_date", day(9)}}))["special_date"];
  // Gives a rebuild something to plan; with no topic an empty plan would not show that none ran.
  add_topic("Waiting");
  for (const auto& [id, date] : plan())
    quillet::testing::test_store().delete_session(id);  // a rebuild would plan it again
  const Json day_off = {{"name", "Off"}, {"start_date", day(1)}};
  // Some edits pair a bad value with a good name, so a write that stored the good part before
  // failing would show up in the comparison below. `what` names the case in failure messages.
  struct Case {
    const char* what;
    const char* op;
    Json arguments;
  } cases[] = {
      {"exam without a name", "add_exam", args({{"exam_date", day(3)}})},
      {"exam without a date", "add_exam", args({{"name", "Quiz"}})},
      {"importance in words", "add_exam", args({{"name", "Q"}, {"exam_date", day(3)}, {"importance", "high"}})},
      {"importance null", "add_exam", args({{"name", "Q"}, {"exam_date", day(3)}, {"importance", nullptr}})},
      {"importance a list", "add_exam", args({{"name", "Q"}, {"exam_date", day(3)}, {"importance", {1}}})},
      {"topic ids as loose text", "add_exam", args({{"name", "Q"}, {"exam_date", day(3)}, {"topic_ids", "algebra"}})},
      {"name a map", "add_exam", args({{"name", {{"a", 1}}}, {"exam_date", day(3)}})},
      {"exam not a map", "add_exam", args("Quiz")},
      {"no argument", "add_exam", Json::array()},
      {"special date without a name", "add_special_date", args({{"start_date", day(1)}})},
      {"special date without a start", "add_special_date", args({{"name", "Off"}})},
      {"ceiling in words", "add_special_date",
       args({{"name", "Off"}, {"start_date", day(1)}, {"max_priority", "two"}})},
      {"ceiling a fraction text", "add_special_date",
       args({{"name", "Off"}, {"start_date", day(1)}, {"max_priority", "2.5"}})},
      {"end date null", "add_special_date", args({{"name", "Off"}, {"start_date", day(1)}, {"end_date", nullptr}})},
      {"special date a list", "add_special_date", args(Json::array({day_off}))},
      {"restriction without a start", "add_study_restriction", args({{"subject", "Math"}})},
      {"restriction name null", "add_study_restriction", args({{"name", nullptr}, {"start_date", day(1)}})},
      {"restriction a number", "add_study_restriction", args(7)},
      {"edit of importance in words", "update_exam", args(exam["id"], {{"importance", "high"}, {"name", "X"}})},
      {"edit of topic ids to loose text", "update_exam", args(exam["id"], {{"topic_ids", "algebra"}})},
      {"edit of ceiling in words", "update_special_date", args(sd["id"], {{"max_priority", "x"}, {"name", "X"}})},
      {"edit of an end date to null", "update_special_date", args(sd["id"], {{"end_date", nullptr}})},
      {"edit not a map", "update_exam", args(exam["id"], "X")},
      {"id a map", "delete_exam", args(Json::object())},
  };
  // Taken after the setup, so the count starts from whatever the log already holds.
  int records = dir_.error_records();
  for (const auto& c : cases) {
    EXPECT_THROW(api_.call(c.op, c.arguments), Failure) << c.what;
    // Raised by one for each case, so a refusal logged twice fails here, as does one not logged.
    EXPECT_EQ(dir_.error_records(), ++records) << c.what;
    // The heading must name the operation and end right after it; the line break keeps a longer
    // name with the same start from matching.
    EXPECT_NE(dir_.error_log().rfind(std::string("\u2014 api.") + c.op + "\n"), std::string::npos) << c.what;
    // The three stores are compared in full after each case, so the message names the call that
    // wrote something.
    EXPECT_EQ(quillet::testing::test_store().get_all_exams(), Json::array({exam})) << c.what;
    EXPECT_EQ(quillet::testing::test_store().get_all_special_dates(), Json::array({as_stored_day(sd)})) << c.what;
    EXPECT_EQ(quillet::testing::test_store().get_all_study_restrictions(), Json::array()) << c.what;
    EXPECT_TRUE(plan().empty()) << c.what;  // no rebuild ran
  }
}

}  // namespace
}  // namespace quillet::api

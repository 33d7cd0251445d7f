// Record operations: orders, cascades, restore rules, change sets and special reads.
#include <gtest/gtest.h>

#include "backend/database/database.h"
#include "common/dates.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;

// A topic with every key add_topic asks for. Stability, difficulty and the last review date are
// left out on purpose: the first two are filled in by add_topic in the caller's own map, which is
// why the tests keep the topic in a variable before adding it.
Json topic(const std::string& id, const std::string& name, int priority = 3) {
  return {{"id", id},
          {"name", name},
          {"subject", "Math"},
          {"priority", priority},
          {"description", ""},
          {"color", "#337EA9"},
          {"ease_factor", 2.5},
          {"interval", 1},
          {"repetitions", 0},
          {"next_review_date", nullptr},
          {"session_duration", nullptr},
          {"created_at", "2025-01-01T10:00:00"}};
}

// A session with the keys add_session asks for, planned on the day it was first meant for, since
// original_date repeats the date. The defaults make it an untimed, automatically scheduled one; a
// test passes just the values it is about.
Json session(const std::string& id, const std::string& topic_id, const std::string& date, Json time = nullptr,
             const std::string& status = "scheduled", Json reason = "auto", const std::string& topic_name = "T") {
  return {{"id", id},
          {"topic_id", topic_id},
          {"topic_name", topic_name},
          {"subject", "Math"},
          {"scheduled_date", date},
          {"scheduled_time", time},
          {"scheduled_duration", 25},
          {"status", status},
          {"is_rescheduled", 0},
          {"original_date", date},
          {"reschedule_reason", reason},
          {"created_at", "2025-01-01T10:00:00"}};
}

// Reduces an answer to its ids in the order given, so one comparison checks both which rows came
// and their order.
std::vector<std::string> ids(const Json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r["id"].get<std::string>());
  return out;
}

using Ids = std::vector<std::string>;

TEST_F(DataTest, TopicsComeByPriorityThenNameWithCapitalsFirst) {
  for (auto [id, name, prio] : {std::tuple{"a", "beta", 2}, {"b", "Zeta", 2}, {"c", "alpha", 1}, {"d", "Alpha", 3}}) {
    Json t = topic(id, name, prio);
    test_store().add_topic(t);
  }
  // Priority goes first, so "Alpha" with 3 comes last. Within priority 2 the names compare by
  // byte, and "Z" is lower than "b", which puts "Zeta" before "beta".
  EXPECT_EQ(ids(test_store().get_all_topics()), (Ids{"c", "b", "a", "d"}));
}

TEST_F(DataTest, AddTopicGivesTheCallerNullMemoryKeys) {
  Json t = topic("t1", "Algebra");
  test_store().add_topic(t);
  // The test for the key has to come first: reading a missing key with [] would create it as null,
  // and the second half would then hold for a map that was never filled.
  EXPECT_TRUE(t.contains("stability") && t["stability"].is_null());
  EXPECT_TRUE(t.contains("difficulty") && t["difficulty"].is_null());
  Json stored = test_store().get_topic("t1");
  EXPECT_EQ(stored["color"], "#337EA9");
  // This key was not in the map at all and reads back as null.
  EXPECT_EQ(stored["last_review_date"], nullptr);
  // An unknown id is answered with null and is no failure; callers have to test for it.
  EXPECT_EQ(test_store().get_topic("nope"), nullptr);
}

TEST_F(DataTest, SeveralTopicsComeAsGetTopicAnswersEachInTheOrderAsked) {
  for (auto [id, name] : {std::pair{"t1", "Algebra"}, {"t2", "Geometry"}, {"t3", "Logic"}}) {
    Json t = topic(id, name);
    test_store().add_topic(t);
  }
  // The unknown id leaves no gap and no null in the answer, so the result can be shorter than the
  // list asked for and its positions need not match the list's.
  const Json got = test_store().get_topics({"t3", "nope", "t1"});
  ASSERT_EQ(ids(got), (Ids{"t3", "t1"}));
  EXPECT_EQ(got[0], test_store().get_topic("t3"));
  EXPECT_EQ(got[1], test_store().get_topic("t1"));
  EXPECT_EQ(test_store().get_topics({}), Json::array());
}

// The calendar file's reader: get_sessions_in_range's rows and order, sessions of one day and
// time included, with only the columns the file reads.
TEST_F(DataTest, CalendarSessionsAreTheRangeWithTheColumnsTheFileReads) {
  Json t = topic("t1", "Algebra");
  test_store().add_topic(t);
  int n = 0;
  // Three passes on each of six entries make 18 sessions. 2025-03-02 comes three times, so it
  // holds six untimed sessions and three at 09:00, whose order rests on the tie rules of the read.
  for (const char* day : {"2025-03-02", "2025-03-01", "2025-03-02", "2025-02-28", "2025-03-02", "2025-03-05"})
    for (Json time : {Json(nullptr), Json("09:00"), Json(nullptr)}) {
      const std::string id = "s" + std::to_string(++n);
      // Every fourth session is completed. Of these s4 and s8 fall inside the range read below, so
      // the test would notice if finished sessions were dropped.
      test_store().add_session(session(id, "t1", day, time, n % 4 ? "scheduled" : "completed"));
    }
  const std::vector<std::string> columns = {
      "id",     "topic_id", "topic_name", "subject",           "scheduled_date", "scheduled_time", "scheduled_duration",
      "status", "rating",   "notes",      "reschedule_reason", "original_date"};
  Json expected = Json::array();
  // The expected rows are cut from the wide read, so its order is taken as the rule. The function
  // at fails on a missing column, where [] would not.
  for (const Json& row : test_store().get_sessions_in_range("2025-03-01", "2025-03-04")) {
    Json kept = Json::object();
    for (const std::string& c : columns) kept[c] = row.at(c);
    expected.push_back(kept);
  }
  // Nine sessions on 2025-03-02 and three on 2025-03-01; those on 2025-02-28 and 2025-03-05 lie
  // outside. The fixed number also keeps two empty answers from passing as equal.
  ASSERT_EQ(expected.size(), 12u);
  EXPECT_EQ(test_store().get_calendar_sessions("2025-03-01", "2025-03-04"), expected);
}

TEST_F(DataTest, AddFailsBeforeWritingWhenAKeyIsMissingOrTheIdExists) {
  Json t = topic("t1", "Algebra");
  t.erase("created_at");
  // A required key that is absent is a failure, not a null or a default, unlike restore_topic
  // further down.
  EXPECT_THROW(test_store().add_topic(t), Failure);
  EXPECT_TRUE(test_store().get_all_topics().empty());
  Json ok = topic("t1", "Algebra");
  test_store().add_topic(ok);
  Json again = topic("t1", "Other");
  EXPECT_THROW(test_store().add_topic(again), Failure);
  // The refused second topic has not replaced the name of the first.
  EXPECT_EQ(test_store().get_topic("t1")["name"], "Algebra");
  // Keys that are not listed are ignored.
  Json extra = topic("t2", "Geometry");
  // Adding ignores an unknown key, while updating fails on one, as the next test shows.
  extra["not_a_column"] = 1;
  EXPECT_NO_THROW(test_store().add_topic(extra));
}

TEST_F(DataTest, UpdateChecksEveryKeyAgainstTheColumnsBeforeWriting) {
  Json t = topic("t1", "Algebra");
  test_store().add_topic(t);
  // The first key is valid and the second is not a column. The name must stay as it was, so a
  // valid key is not written when another key of the same change is refused.
  EXPECT_THROW(test_store().update_topic("t1", {{"name", "New"}, {"name; DROP TABLE topics; --", 1}}), Failure);
  EXPECT_EQ(test_store().get_topic("t1")["name"], "Algebra");
  EXPECT_THROW(test_store().update_topic("t1", {{"name", nullptr}}), Failure);  // NOT NULL column
  EXPECT_EQ(test_store().get_topic("t1")["name"], "Algebra");
  // Quotes in a value are plain data and come back unchanged.
  test_store().update_topic("t1", {{"name", "O'Brien \"quoted\""}, {"priority", 1}});
  EXPECT_EQ(test_store().get_topic("t1")["name"], "O'Brien \"quoted\"");
  // An empty change is accepted and writes nothing, and an unknown id is no failure either, so a
  // caller cannot tell from the call whether a row was there.
  EXPECT_NO_THROW(test_store().update_topic("t1", Json::object()));
  EXPECT_NO_THROW(test_store().update_topic("missing", {{"name", "x"}}));
  EXPECT_NO_THROW(test_store().update_exam("missing", Json::object()));
}

// Sessions go with their topic whatever their status: one completed, one missed and one still
// planned. s4 names a topic that was never added, so a session can be stored without its topic.
TEST_F(DataTest, DeleteTopicTakesEverySessionOfItButNotLinkedRecords) {
  Json t = topic("t1", "Algebra");
  test_store().add_topic(t);
  test_store().add_session(session("s1", "t1", "2025-01-02", nullptr, "completed"));
  test_store().add_session(session("s2", "t1", "2025-01-03", nullptr, "missed"));
  test_store().add_session(session("s3", "t1", "2025-01-04"));
  test_store().add_session(session("s4", "other", "2025-01-04"));
  test_store().add_flashcard({{"id", "f1"},
                              {"question", "q"},
                              {"answer", "a"},
                              {"subject", ""},
                              {"topic_id", "t1"},
                              {"ease_factor", 2.5},
                              {"interval", 1},
                              {"repetitions", 0},
                              {"next_review_date", nullptr},
                              {"created_at", "2025-01-01T00:00:00"}});
  test_store().delete_topic("t1");
  EXPECT_EQ(test_store().get_topic("t1"), nullptr);
  EXPECT_EQ(ids(test_store().get_all_sessions()), (Ids{"s4"}));
  // The flashcard stays and goes on naming the deleted topic, so a reader of flashcards can meet a
  // topic_id for which get_topic gives null.
  EXPECT_EQ(test_store().get_all_flashcards()[0]["topic_id"], "t1");
}

TEST_F(DataTest, RestoreFillsDefaultsAndSkipsWhatCannotBeInserted) {
  // Priority, description, color, the ease factor, interval and repetitions are left out, and the
  // checks below show the default each one gets. The color differs from the one the topic helper
  // uses, so it must come from the defaults.
  test_store().restore_topic({{"id", "t1"},
                              {"name", "Algebra"},
                              {"subject", "Math"},
                              {"created_at", "2025-01-01T00:00:00"},
                              {"stability", nullptr}});
  Json t = test_store().get_topic("t1");
  EXPECT_EQ(t["priority"], 3);
  EXPECT_EQ(t["description"], "");
  EXPECT_EQ(t["color"], "#1D4ED8");
  EXPECT_EQ(t["ease_factor"], 2.5);
  EXPECT_EQ(t["interval"], 1);
  EXPECT_EQ(t["repetitions"], 0);
  // An existing id changes nothing; a map without created_at or id inserts nothing; no failure.
  EXPECT_NO_THROW(
      test_store().restore_topic({{"id", "t1"}, {"name", "Changed"}, {"subject", "X"}, {"created_at", "x"}}));
  EXPECT_EQ(test_store().get_topic("t1")["name"], "Algebra");
  // Rows that cannot be inserted are passed over in silence, so the way to see whether a restore
  // took effect is to read the records back, as the count below does.
  EXPECT_NO_THROW(test_store().restore_topic({{"id", "t2"}, {"name", "No time"}, {"subject", "X"}}));
  EXPECT_NO_THROW(test_store().restore_topic({{"id", nullptr}, {"name", "x"}, {"subject", "X"}, {"created_at", "x"}}));
  EXPECT_NO_THROW(test_store().restore_topic({{"name", "x"}, {"subject", "X"}, {"created_at", "x"}}));
  EXPECT_EQ(test_store().get_all_topics().size(), 1u);
  // A key present with null stays null rather than taking the default.
  test_store().restore_topic({{"id", "t3"}, {"name", "N"}, {"subject", "X"}, {"created_at", "x"}, {"color", nullptr}});
  EXPECT_EQ(test_store().get_topic("t3")["color"], nullptr);

  // The same filling of defaults for sessions: planned, 25 minutes, empty notes, not rescheduled.
  // The reschedule reason has no default other than null, so a restored session does not become
  // "auto" by itself.
  test_store().restore_session({{"id", "s1"},
                                {"topic_id", "t1"},
                                {"topic_name", "Algebra"},
                                {"subject", "Math"},
                                {"scheduled_date", "2025-01-05"},
                                {"created_at", "2025-01-01T00:00:00"}});
  Json s = test_store().get_all_sessions()[0];
  EXPECT_EQ(s["status"], "scheduled");
  EXPECT_EQ(s["scheduled_duration"], 25);
  EXPECT_EQ(s["notes"], "");
  EXPECT_EQ(s["is_rescheduled"], 0);
  EXPECT_EQ(s["reschedule_reason"], nullptr);
}

TEST_F(DataTest, TypedSessionStoresTheSameRowAsItsRecord) {
  // The typed form binds each value by position: a value in the wrong place, an empty text
  // stored as null or a flag stored as text would read back differently from the record form.
  NewSession typed;
  typed.id = "typed";
  typed.topic_id = "t1";
  typed.topic_name = "Cells";
  typed.subject = "";
  typed.scheduled_date = "2025-01-05";
  typed.scheduled_duration = 40;
  typed.status = "scheduled";
  // The typed form holds a bool and the record form holds 1; both must end up as the same stored
  // value.
  typed.is_rescheduled = true;
  typed.original_date = "2025-01-03";
  typed.reschedule_reason = "missed";
  typed.created_at = "2025-01-01T10:00:00";
  test_store().add_session(typed);
  Json record = {{"id", "record"},
                 {"topic_id", "t1"},
                 {"topic_name", "Cells"},
                 {"subject", ""},
                 {"scheduled_date", "2025-01-05"},
                 {"scheduled_time", nullptr},
                 {"scheduled_duration", 40},
                 {"status", "scheduled"},
                 {"is_rescheduled", 1},
                 {"original_date", "2025-01-03"},
                 {"reschedule_reason", "missed"},
                 {"created_at", "2025-01-01T10:00:00"}};
  test_store().add_session(record);
  Json a = test_store().get_session("typed"), b = test_store().get_session("record");
  // Stops the test if the row was not found, before the next line writes an id into it.
  ASSERT_TRUE(a.is_object());
  // The id is the one column that differs by design, so it is made equal before the comparison.
  a["id"] = "record";
  // Compares the written text and not the values, because as values 40 and 40.0 are equal; the
  // text also shows a number stored in another type.
  EXPECT_EQ(a.dump(), b.dump());

  // Reuses the typed session with the two optional fields turned round: the time is now set and
  // the reason is empty, so each has been bound both with and without a value.
  typed.id = "timed";
  typed.scheduled_time = "09:30";
  typed.reschedule_reason.reset();
  test_store().add_session(typed);
  EXPECT_EQ(test_store().get_session("timed")["scheduled_time"], "09:30");
  EXPECT_TRUE(test_store().get_session("timed")["reschedule_reason"].is_null());
  EXPECT_THROW(test_store().add_session(typed), Failure);  // the same id again
}

TEST_F(DataTest, SessionOrdersAndFilters) {
  test_store().add_session(session("late", "t", "2025-01-02", "14:00", "scheduled", "auto", "Alpha"));
  test_store().add_session(session("early", "t", "2025-01-02", "09:00", "scheduled", "auto", "Zeta"));
  test_store().add_session(session("untimed_b", "t", "2025-01-02", nullptr, "scheduled", "auto", "Beta"));
  test_store().add_session(session("untimed_a", "t", "2025-01-02", nullptr, "scheduled", "auto", "Alpha"));
  test_store().add_session(session("next", "t", "2025-01-03"));
  test_store().add_session(session("prev", "u", "2025-01-01"));
  // Untimed sessions come first, by topic name, then the timed ones by time. The time counts
  // before the name: "early" is named Zeta but comes before "late", named Alpha.
  EXPECT_EQ(ids(test_store().get_sessions_for_date("2025-01-02")), (Ids{"untimed_a", "untimed_b", "early", "late"}));
  // A range that begins and ends on the same day gives all four sessions of that day, so both ends
  // are included.
  EXPECT_EQ(ids(test_store().get_sessions_in_range("2025-01-02", "2025-01-02")).size(), 4u);
  EXPECT_EQ(ids(test_store().get_sessions_in_range("2025-01-01", "2025-01-03")).front(), "prev");
  // A range whose end lies before its start gives an empty answer and no failure.
  EXPECT_TRUE(test_store().get_sessions_in_range("2025-01-03", "2025-01-01").empty());
  // The sessions of one topic come with the latest date first, the reverse of the read of all
  // sessions checked below.
  EXPECT_EQ(ids(test_store().get_sessions_for_topic("t")).front(), "next");
  Json all = test_store().get_all_sessions();
  EXPECT_EQ(all[0]["id"], "prev");
  EXPECT_EQ(all.back()["id"], "next");
}

TEST_F(DataTest, MissedAndTodayUseTheClock) {
  // Sets today to 2025-01-10 until the test ends, since both reads below take the day from the
  // clock and not from an argument.
  ScopedFixedClock clock("2025-01-10");
  test_store().add_session(session("yesterday", "t", "2025-01-09"));
  test_store().add_session(session("today", "t", "2025-01-10"));
  test_store().add_session(session("done", "t", "2025-01-08", nullptr, "completed"));
  // Missed here means still planned on a day before today, although the stored status is
  // "scheduled". The session of 2025-01-08 is left out as completed, and today's does not count
  // yet.
  EXPECT_EQ(ids(test_store().get_missed_sessions()), (Ids{"yesterday"}));
  EXPECT_EQ(ids(test_store().get_today_sessions()), (Ids{"today"}));
}

TEST_F(DataTest, DeleteAutoScheduledKeepsCommittedAndFinishedSessions) {
  // Each row differs from "auto" in one way that may matter: the day, the reason, the status or
  // the topic. A null or unknown reason is treated as automatic, while manual, extra, skipped and
  // missed protect a planned session.
  const std::tuple<const char*, const char*, const char*, Json, const char*> rows[] = {
      {"today_auto", "t", "2025-01-10", "auto", "scheduled"},
      {"auto", "t", "2025-01-11", "auto", "scheduled"},
      {"null_reason", "t", "2025-01-12", nullptr, "scheduled"},
      {"odd_reason", "t", "2025-01-12", "whatever", "scheduled"},
      {"pinned", "t", "2025-01-11", "manual", "scheduled"},
      {"extra", "t", "2025-01-11", "extra", "scheduled"},
      {"skip_fwd", "t", "2025-01-11", "skipped", "scheduled"},
      {"catch_up", "t", "2025-01-11", "missed", "scheduled"},
      {"completed", "t", "2025-01-11", "auto", "completed"},
      {"other_topic", "u", "2025-01-11", "auto", "scheduled"},
  };
  for (const auto& [id, topic_id, date, reason, status] : rows)
    test_store().add_session(session(id, topic_id, date, nullptr, status, reason));
  // Takes auto, null_reason and odd_reason, so 7 of 10 rows stay. The row of 2025-01-10 lies
  // before the first day to be cleared.
  test_store().delete_auto_scheduled_sessions("2025-01-11", std::string("t"));
  EXPECT_EQ(ids(test_store().get_all_sessions()).size(), 7u);
  // Without a topic the same rule covers all topics, and other_topic goes as well.
  test_store().delete_auto_scheduled_sessions("2025-01-11");
  Ids left = ids(test_store().get_all_sessions());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Ids{"catch_up", "completed", "extra", "pinned", "skip_fwd", "today_auto"}));
  // An empty topic id is a filter that matches nothing here, not a request for all topics: with no
  // filter, today_auto would be deleted from this earlier day on and five rows would be left.
  test_store().delete_auto_scheduled_sessions("2025-01-01", std::string(""));
  EXPECT_EQ(ids(test_store().get_all_sessions()).size(), 6u);
}

TEST_F(DataTest, ExamTopicIdsTravelAsAList) {
  Json exam = {{"id", "e1"},        {"name", "Final"},
               {"subject", "Math"}, {"exam_date", "2025-02-01"},
               {"importance", 2},   {"topic_ids", Json::array({"a", "b"})},
               {"notes", ""},       {"created_at", "2025-01-01T00:00:00"}};
  // The list is converted for storage and back inside the store, so callers deal with a JSON array
  // on both sides.
  test_store().add_exam(exam);
  EXPECT_TRUE(exam["topic_ids"].is_array());  // the caller's map is not changed
  EXPECT_EQ(test_store().get_all_exams()[0]["topic_ids"], Json::array({"a", "b"}));
  test_store().update_exam("e1", {{"topic_ids", Json::array({"c"})}});
  EXPECT_EQ(test_store().get_all_exams()[0]["topic_ids"], Json::array({"c"}));
  // An empty text is accepted in place of a list and reads back as an empty array.
  test_store().update_exam("e1", {{"topic_ids", ""}});
  EXPECT_EQ(test_store().get_all_exams()[0]["topic_ids"], Json::array());
  // The update takes this text without checking it, and the failure comes at the read. As
  // get_all_exams reads every exam, a single such row makes the whole call fail.
  test_store().update_exam("e1", {{"topic_ids", "not json"}});
  EXPECT_THROW(test_store().get_all_exams(), Failure);
}

TEST_F(DataTest, FitnessCascadesAndExerciseLists) {
  test_store().add_fitness_sport({{"id", "sp"},
                                  {"name", "Run"},
                                  {"color", "#9065B0"},
                                  {"icon", "x"},
                                  {"show_in_calendar", 1},
                                  {"use_scheduling", 0},
                                  {"ease_factor", 2.5},
                                  {"interval", 2},
                                  {"repetitions", 0},
                                  {"notes", ""},
                                  {"created_at", "2025-01-01T00:00:00"}});
  auto workout = [](const char* id, const char* date) {
    return Json{{"id", id},
                {"sport_id", "sp"},
                {"name", ""},
                {"scheduled_date", date},
                {"scheduled_time", nullptr},
                {"duration", 60},
                {"status", "planned"},
                {"notes", ""},
                {"created_at", "2025-01-01T00:00:00"}};
  };
  test_store().add_fitness_workout(workout("w1", "2025-01-02"));
  test_store().add_fitness_workout(workout("w2", "2025-01-03"));
  // The workout id is a Json so that it can be null, empty or a real id. The name repeats the id,
  // and the order index is chosen by each call.
  auto exercise = [](const char* id, Json workout_id, int order) {
    return Json{{"id", id},
                {"sport_id", "sp"},
                {"workout_id", workout_id},
                {"name", id},
                {"sets", 3},
                {"reps", "10"},
                {"weight", ""},
                {"duration_min", nullptr},
                {"distance", ""},
                {"notes", ""},
                {"order_index", order},
                {"created_at", "2025-01-01T00:00:00"}};
  };
  // The two general exercises are added in the reverse of their order index, and one has a null
  // workout while the other has an empty one. Both must count as belonging to no workout.
  test_store().add_fitness_exercise(exercise("general_b", nullptr, 2));
  test_store().add_fitness_exercise(exercise("general_a", "", 1));
  test_store().add_fitness_exercise(exercise("in_w1", "w1", 0));
  test_store().add_fitness_exercise(exercise("in_w2", "w2", 0));
  // The empty workout id asks for the exercises without a workout, sorted by order index:
  // general_a with 1, then general_b with 2.
  EXPECT_EQ(ids(test_store().get_exercises_for_sport("sp", std::string(""))), (Ids{"general_a", "general_b"}));
  // With a workout id given, the sport does not narrow the answer: in_w1 belongs to "sp" but is
  // found under "other".
  EXPECT_EQ(ids(test_store().get_exercises_for_sport("other", std::string("w1"))), (Ids{"in_w1"}));
  // The later workout comes first.
  EXPECT_EQ(ids(test_store().get_workouts_for_sport("sp")), (Ids{"w2", "w1"}));
  // Deleting a workout takes its own exercise along, so three of the four are left.
  test_store().delete_fitness_workout("w1");
  EXPECT_EQ(test_store().get_all_fitness_exercises().size(), 3u);
  // Deleting the sport removes what is left under it: the two general exercises, the other workout
  // and that workout's exercise.
  test_store().delete_fitness_sport("sp");
  EXPECT_TRUE(test_store().get_all_fitness_exercises().empty());
  EXPECT_TRUE(test_store().get_all_fitness_workouts().empty());
  EXPECT_EQ(test_store().get_fitness_sport("sp"), nullptr);
}

TEST_F(DataTest, ClearAllDataLeavesSettings) {
  Json t = topic("t1", "Algebra");
  test_store().add_topic(t);
  test_store().add_session(session("s1", "t1", "2025-01-02"));
  test_store().update_settings({{"user_name", "Ada"}});
  // Removes the topics and sessions, while the user's settings stay.
  test_store().clear_all_data();
  EXPECT_TRUE(test_store().get_all_topics().empty());
  EXPECT_TRUE(test_store().get_all_sessions().empty());
  EXPECT_EQ(test_store().get_settings()["user_name"], "Ada");
}

TEST_F(DataTest, WriteTransactionLandsWholeOrNotAtAll) {
  {
    // Leaving the block without commit undoes everything written since this line, so an early
    // return or an exception drops the whole group of writes.
    WriteTransaction tx(test_store());
    test_store().add_session(session("a", "t", "2025-01-02"));
    test_store().add_session(session("b", "t", "2025-01-02"));
    // no commit: both go
  }
  EXPECT_TRUE(test_store().get_all_sessions().empty());
  {
    WriteTransaction tx(test_store());
    test_store().add_session(session("a", "t", "2025-01-02"));
    // Inside a transaction a refused write undoes just itself: the first "a" stays, the
    // transaction remains usable and the commit below still stores both rows.
    EXPECT_THROW(test_store().add_session(session("a", "t", "2025-01-03")), Failure);  // fails alone
    test_store().add_session(session("b", "t", "2025-01-02"));
    tx.commit();
  }
  // Both ids could be added again because the first block left nothing behind.
  EXPECT_EQ(ids(test_store().get_all_sessions()), (Ids{"a", "b"}));
}

}  // namespace
}  // namespace quillet::database

namespace quillet::database {
namespace {

using quillet::testing::DataTest;

TEST_F(DataTest, SessionFactsHoldThePlanAndRecentFinishedSessionsInStorageOrder) {
  // The rows are listed out of order on purpose: "late" is added before "done_today" and
  // "untimed", so the order of adding cannot pass for the expected one.
  const std::tuple<const char*, const char*, Json, const char*> rows[] = {
      {"old_done", "2025-01-01", nullptr, "completed"},     // finished before the cut: left out
      {"old_planned", "2025-01-02", nullptr, "scheduled"},  // still planned: kept, whatever its date
      {"late", "2025-02-01", "18:00", "scheduled"},        {"done_today", "2025-02-01", "09:00", "completed"},
      {"untimed", "2025-02-01", nullptr, "skipped"},       {"next", "2025-02-02", nullptr, "scheduled"},
  };
  for (const auto& [id, date, time, status] : rows) {
    Json s = {{"id", id},
              {"topic_id", "t"},
              {"topic_name", "T"},
              {"subject", "S"},
              {"scheduled_date", date},
              {"scheduled_time", time},
              {"scheduled_duration", 25},
              {"status", status},
              {"is_rescheduled", 0},
              {"original_date", date},
              {"reschedule_reason", "auto"},
              {"created_at", "x"}};
    test_store().add_session(s);
  }
  std::vector<std::string> order;
  // The day given is the cut for sessions that are no longer planned, and it is itself included:
  // done_today and untimed lie on it and are kept.
  for (const SessionFacts& f : test_store().get_session_facts("2025-02-01")) order.push_back(f.id);
  // By date first, and within 2025-02-01 the untimed session, then 09:00, then 18:00. Planned and
  // finished sessions are mixed into one order, not given as two blocks.
  EXPECT_EQ(order, (std::vector<std::string>{"old_planned", "untimed", "done_today", "late", "next"}));
  // A session that leaves the plan moves between the two parts.
  test_store().update_session("old_planned", {{"status", "missed"}});
  EXPECT_EQ(test_store().get_session_facts("2025-02-01").size(), 4u);
}

}  // namespace
}  // namespace quillet::database

// Every value the record-restoring paths store is one the reads and rebuilds can use: import,
// restore_topic, restore_session and undo_completion hold values to the add operations' rules,
// and the reads skip an unusable cell an older file may already hold.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/json_text.h"
#include "study_fixture.h"
#include "support/read_calls.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

// The largest unsigned 64-bit number, one that Json can hold but a signed 64-bit column cannot.
// Cast to signed it would become -1, which is the wrapping these tests look for.
const Json BEYOND_INT64 = Json::parse("18446744073709551615");

// Adds a sweep over the read calls to the study fixture, to be run after a questionable value was
// offered or stored. The caller passes a description of that value, so a failure names both the
// operation and its cause.
class StoredValuesTest : public StudyTest {
 protected:
  // The reads and the rebuild that a stored value may break. A read answers the same text
  // whether it is written from its rows or from the records it answers.
  void expect_every_read_works(const std::string& what) {
    for (const quillet::testing::ReadCall& c : quillet::testing::every_read_call()) {
      EXPECT_NO_THROW(api_.call(c.operation, c.args)) << c.operation << " after " << what;
      // Only the get_ operations are compared as text; the others in the list are just required
      // not to throw. The text form must equal the Json answer written in the backup form, so the
      // two ways of answering cannot drift apart.
      if (std::string_view(c.operation).starts_with("get_")) {
        EXPECT_EQ(api_.call_text(c.operation, c.args), to_json_text(api_.call(c.operation, c.args), JsonForm::backup))
            << c.operation << " after " << what;
      }
    }
  }
};

// Has a review behind it, with repetitions, a last review date and a stability, so a bad value in
// one of these columns meets a record that really uses them. The created_at of "x" is accepted, so
// it is no useful place for a bad value.
Json valid_topic() {
  return {{"id", "t1"},
          {"name", "Algebra"},
          {"subject", "Math"},
          {"priority", 2},
          {"interval", 3},
          {"repetitions", 2},
          {"last_review_date", "2026-02-27"},
          {"stability", 4.5},
          {"difficulty", 5.0},
          {"created_at", "x"}};
}
// Belongs to the topic t1 of valid_topic; the two ids have to stay the same for a restore of both
// together.
Json valid_session() {
  return {{"id", "s1"},
          {"topic_id", "t1"},
          {"topic_name", "Algebra"},
          {"subject", "Math"},
          {"scheduled_date", "2026-03-04"},
          {"scheduled_duration", 30},
          {"created_at", "x"}};
}
// Gives one acceptable record for a table. The records refer to each other by fixed ids, sessions,
// exams and flashcards to t1, workouts to sp1, and exercises to sp1 and w1, so a document made of
// them has no dangling reference.
Json valid_entry(const std::string& table) {
  if (table == "topics") return valid_topic();
  if (table == "sessions") return valid_session();
  if (table == "exams")
    return {{"id", "e1"},        {"name", "Finals"},
            {"subject", "Math"}, {"exam_date", "2026-04-01"},
            {"importance", 2},   {"topic_ids", Json::array({"t1"})},
            {"notes", ""},       {"created_at", "x"}};
  if (table == "flashcards")
    return {{"id", "f1"},        {"question", "Q"},  {"answer", "A"},
            {"subject", "Math"}, {"topic_id", "t1"}, {"ease_factor", 2.5},
            {"interval", 1},     {"repetitions", 0}, {"next_review_date", "2026-03-03"},
            {"created_at", "x"}};
  if (table == "special_dates")
    return {{"id", "d1"},
            {"name", "Trip"},
            {"start_date", "2026-03-10"},
            {"end_date", "2026-03-11"},
            {"date_type", "reduced"},
            {"max_priority", 2},
            {"start_time", nullptr},
            {"end_time", nullptr},
            {"created_at", "x"}};
  if (table == "study_restrictions")
    return {{"id", "r1"},          {"name", "Pause"},       {"scope", "subject"},         {"subject", "Math"},
            {"topic_id", nullptr}, {"topic_name", nullptr}, {"start_date", "2026-03-12"}, {"end_date", "2026-03-13"},
            {"created_at", "x"}};
  if (table == "fitness_sports")
    return {{"id", "sp1"},           {"name", "Run"},       {"color", "#000000"}, {"icon", "x"},
            {"show_in_calendar", 1}, {"use_scheduling", 1}, {"ease_factor", 2.5}, {"interval", 2},
            {"repetitions", 0},      {"notes", ""},         {"created_at", "x"}};
  if (table == "fitness_workouts")
    return {{"id", "w1"},
            {"sport_id", "sp1"},
            {"name", "Tempo"},
            {"scheduled_date", "2026-03-05"},
            {"scheduled_time", nullptr},
            {"duration", 45},
            {"status", "planned"},
            {"notes", ""},
            {"created_at", "x"}};
  // Meant for fitness_exercises, but reached for any name not matched above, so a misspelled table
  // yields an exercise instead of an error.
  return {{"id", "x1"},          {"sport_id", "sp1"}, {"workout_id", "w1"}, {"name", "Strides"},
          {"sets", 4},           {"reps", "10"},      {"weight", nullptr},  {"duration_min", nullptr},
          {"distance", nullptr}, {"notes", ""},       {"order_index", 0},   {"created_at", "x"}};
}

// One value to put into an otherwise valid record. Since the rest of the record is acceptable, a
// refusal can only come from this column.
struct BadValue {
  const char* table;
  const char* column;
  Json value;
};

// Values the add and update operations refuse for the column, and so must the restoring paths.
const std::vector<BadValue>& bad_values() {
  // Built once and handed out by reference, so both tests that loop over it see the same cases.
  // They cover wrong types, fractions in whole-number columns, numbers out of range, and dates of
  // the right shape that do not exist, such as 2026-02-30. A new case needs a table known to
  // valid_entry and a value that its column refuses.
  static const std::vector<BadValue> cases = {
      {"topics", "last_review_date", "last week"},
      {"topics", "last_review_date", 20260227},
      {"topics", "repetitions", "many"},
      {"topics", "repetitions", 2.5},
      {"topics", "priority", "high"},
      {"topics", "priority", BEYOND_INT64},
      {"topics", "priority", Json::array({1})},
      {"topics", "priority", Json{{"p", 1}}},
      {"topics", "session_duration", "long"},
      {"topics", "session_duration", 9223372036854775807LL},
      {"topics", "session_duration", -1000},
      {"topics", "session_duration", Json::array({25})},
      {"topics", "description", Json{{"b", 1}}},
      {"topics", "stability", "strong"},
      {"sessions", "scheduled_duration", "long"},
      {"sessions", "scheduled_duration", 1e308},
      {"sessions", "scheduled_duration", Json::array({25})},
      {"sessions", "scheduled_duration", 9223372036854775807LL},
      {"sessions", "scheduled_duration", -1000},
      {"sessions", "scheduled_date", "2026-02-30"},
      {"sessions", "rating", 1e308},
      {"sessions", "notes", Json::array({"n"})},
      {"sessions", "timer_started_at", "09:30"},
      {"sessions", "timer_started_at", "2026-03-02T09:30:00"},  // no offset: no instant
      {"sessions", "timer_started_at", "2026-03-02T24:00:00+01:00"},
      {"sessions", "timer_started_at", 1772440200},
      {"sessions", "timer_seconds", -1},
      {"sessions", "timer_seconds", 86401},
      {"sessions", "timer_seconds", "long"},
      {"exams", "importance", "very"},
      {"exams", "exam_date", "soon"},
      {"exams", "topic_ids", Json::array({Json::array({"t1"})})},
      {"flashcards", "repetitions", "x"},
      {"flashcards", "times_shown", BEYOND_INT64},
      {"special_dates", "max_priority", "two"},
      {"special_dates", "start_date", "2026-13-01"},
      {"study_restrictions", "end_date", "never"},
      {"fitness_sports", "interval", "x"},
      {"fitness_workouts", "difficulty", 11},
      {"fitness_workouts", "scheduled_date", "tomorrow"},
  };
  return cases;
}

// Labels a case in failure messages, for example topics.repetitions = 2.5. dump keeps the quotes
// of text, so the text "1" and the number 1 look different.
std::string case_name(const BadValue& c) { return std::string(c.table) + "." + c.column + " = " + c.value.dump(); }

TEST_F(StoredValuesTest, AnImportEntryWithAValueItsColumnCannotHoldIsSkippedAndCounted) {
  const std::vector<std::string> tables = {"topics",         "sessions",         "exams",
                                           "flashcards",     "special_dates",    "study_restrictions",
                                           "fitness_sports", "fitness_workouts", "fitness_exercises"};
  // The store is not emptied between cases. The valid ids such as t1 therefore arrive again in
  // each round and must still be imported and counted.
  for (const BadValue& c : bad_values()) {
    Json doc = Json::object();
    for (const std::string& table : tables) doc[table] = Json::array({valid_entry(table)});
    Json bad = valid_entry(c.table);
    // Its own id keeps the bad record from colliding with the valid one of the same table, and
    // lets the export be searched for it.
    bad["id"] = "bad";
    bad[c.column] = c.value;
    doc[c.table].push_back(bad);
    // import_data takes the document as text, so the bad value also passes through writing and
    // parsing. The number beyond 64 signed bits has to survive that to reach the column check.
    const Json answer = call("import_data", to_json_text(doc, JsonForm::backup));
    ASSERT_EQ(answer["success"], true) << case_name(c) << answer.dump();
    // Exactly one entry is skipped: the bad one must not take its valid neighbours with it, nor
    // fail the whole import.
    EXPECT_EQ(answer["skipped"], 1) << case_name(c);
    const std::string table = c.table;
    // For these two tables the answer's own count is checked too: of the two entries sent, one was
    // imported.
    if (table == "topics" || table == "sessions") {
      EXPECT_EQ(answer[table], 1) << case_name(c);
    }
    const Json exported = call("export_data");
    // The count alone could be right while the record was stored all the same, so the exported
    // rows are searched as well.
    for (const Json& record : exported[c.table]) EXPECT_NE(record["id"], "bad") << case_name(c);
    expect_every_read_works(case_name(c));
  }
}

TEST_F(StoredValuesTest, RestoreTopicAndRestoreSessionRefuseWhatTheImportSkips) {
  for (const BadValue& c : bad_values()) {
    const std::string table = c.table;
    // Only topics and sessions have a restore operation of their own.
    if (table != "topics" && table != "sessions") continue;
    Json record = table == "topics" ? valid_topic() : valid_session();
    record[c.column] = c.value;
    // Taken before the refused calls and compared after them, so a row written ahead of the
    // refusal would show.
    const Json before = call("export_data")[c.table];
    if (table == "topics") {
      // The import skips a bad record and goes on, but a restore concerns a single record, so it
      // has to fail as a whole.
      EXPECT_THROW(call("restore_topic", record, Json::array()), Failure) << case_name(c);
    } else {
      EXPECT_THROW(call("restore_session", record), Failure) << case_name(c);
    }
    // restore_topic refuses a bad session of the topic as well.
    if (table == "sessions") {
      // The topic itself is valid here, so the refusal must come from checking its sessions.
      EXPECT_THROW(call("restore_topic", valid_topic(), Json::array({record})), Failure) << case_name(c);
    }
    EXPECT_EQ(call("export_data")[c.table], before) << case_name(c);
    expect_every_read_works(case_name(c));
  }
  // The values of a real record still come back.
  Json pinned = valid_session();
  // A reason other than the usual one must not be mistaken for a bad value; the record is restored
  // along with its topic.
  pinned["reschedule_reason"] = "manual";
  EXPECT_EQ(call("restore_topic", valid_topic(), Json::array({pinned}))["success"], true);
  // Read from the store rather than from the answer, to show that the session arrived with its
  // duration unchanged.
  EXPECT_EQ(test_store().get_session("s1")["scheduled_duration"], 30);
}

TEST_F(StoredValuesTest, WholeNumbersBeyondTheStoredRangeAreRefusedNotWrapped) {
  // The two refused API calls below add one error record each. The topic made in between goes
  // straight to the store and adds none.
  const int records = dir_.error_records();
  EXPECT_THROW(call("add_topic", Json{{"name", "Huge"}, {"priority", BEYOND_INT64}}), Failure);
  const std::string id = add_topic("Algebra");
  EXPECT_THROW(call("update_topic", id, Json{{"priority", BEYOND_INT64}}), Failure);
  // 3 is the priority that the fixture's add_topic gives by default, so the refused update left
  // the row alone.
  EXPECT_EQ(test_store().get_topic(id)["priority"], 3);
  EXPECT_EQ(dir_.error_records(), records + 2);
  // Storage itself never turns such a number into a negative one.
  test_store().update_topic(id, {{"interval", BEYOND_INT64}});
  // Compared as a real, because the value may come back as something other than a signed integer.
  // A wrapped value would read as -1 and fail.
  EXPECT_GT(test_store().get_topic(id)["interval"].get<double>(), 0.0);
}

// Cells written before these checks existed: each read skips the cell as if it were absent.
TEST_F(StoredValuesTest, ReadsAndRebuildsSkipAnUnusableStoredCell) {
  // A bad cell and the way to write it. The writers use the store directly, since the API
  // operations would refuse such values and the cell would never exist.
  struct Cell {
    const char* what;
    std::function<void(const std::string& topic, const std::string& session)> write;
  };
  const std::vector<Cell> cells = {
      {"a last review that is no date on a reviewed topic",
       [](auto& t, auto&) {
         test_store().update_topic(t, {{"last_review_date", "last week"}});
       }},
      {"repetitions as text",
       [](auto& t, auto&) {
         test_store().update_topic(t, {{"repetitions", "many"}});
       }},
      {"a priority as text",
       [](auto& t, auto&) {
         test_store().update_topic(t, {{"priority", "high"}});
       }},
      {"a priority as the text of a list",
       [](auto& t, auto&) {
         // Text that looks like Json: a reader that parses the cell would get a list where it
         // needs a number.
         test_store().update_topic(t, {{"priority", "[1]"}});
       }},
      {"a priority beyond the whole numbers",
       [](auto& t, auto&) {
         // A proper number, but far beyond 64 bits, so a plain conversion to an integer would be
         // undefined in C++.
         test_store().update_topic(t, {{"priority", 1e300}});
       }},
      {"a session length as text",
       [](auto& t, auto&) {
         test_store().update_topic(t, {{"session_duration", "long"}});
       }},
      {"a session's duration as text",
       [](auto&, auto& s) {
         test_store().update_session(s, {{"scheduled_duration", "long"}});
       }},
      {"a session's duration of 1e308",
       [](auto&, auto& s) {
         test_store().update_session(s, {{"scheduled_duration", 1e308}});
       }},
  };
  for (const Cell& c : cells) {
    // Removes the topics of the case before, so that its bad cell does not influence the reads of
    // this one.
    for (const Json& t : test_store().get_all_topics()) test_store().delete_topic(t["id"]);
    const std::string topic = add_reviewed("Algebra", 4.0, 3);
    const std::string session = add_session(topic, day(1));
    // The topic gets a review history, a session tomorrow and an exam in ten days, so the reads
    // and the rebuild have real data to work on when they meet the bad cell.
    add_exam(day(10), Json::array({topic}));
    c.write(topic, session);
    expect_every_read_works(c.what);
  }
  // Other tables' cells.
  test_store().update_settings({{"max_sessions_per_day", 6}});
  // The special days lie close ahead, within reach of the reads. Their numeric limit is replaced
  // by text only afterwards, because the builder takes an int.
  add_special(day(2), day(3), "reduced");
  for (const Json& sd : test_store().get_all_special_dates())
    test_store().update_special_date(sd["id"], {{"max_priority", "two"}});
  for (const Json& e : test_store().get_all_exams()) test_store().update_exam(e["id"], {{"importance", "very"}});
  expect_every_read_works("a special date's and an exam's number as text");
}

TEST_F(StoredValuesTest, DaySumsAndCountersSaturateInsteadOfWrapping) {
  const std::string topic = add_reviewed("Algebra", 4.0, 3);
  // Two sessions on one day, each at the largest signed 64-bit number. Their plain sum would
  // overflow, and wrapped it would come out as -2; the day must report the maximum instead.
  for (int i = 0; i < 2; ++i) {
    const std::string s = add_session(topic, day(1), "manual");
    test_store().update_session(s, {{"scheduled_duration", 9223372036854775807LL}});
  }
  const Json workload = call("get_workload", day(1), day(1));
  // Accepts the answer either as an object with a days member or as the list of days itself.
  const Json days = workload.is_object() ? workload["days"] : workload;
  ASSERT_EQ(days.size(), 1u) << workload.dump();
  EXPECT_EQ(days[0]["minutes"], 9223372036854775807LL) << days[0].dump();

  // Counters at the largest whole number stay there.
  test_store().update_topic(topic, {{"repetitions", 9223372036854775807LL}});
  const std::string due = add_session(topic, TODAY);
  ASSERT_EQ(call("complete_session", due, 8)["success"], true);
  EXPECT_EQ(test_store().get_topic(topic)["repetitions"], 9223372036854775807LL);

  // The card starts with its repetitions at the maximum; the two other counters are set by the
  // update that follows.
  test_store().add_flashcard({{"id", "f1"},
                              {"question", "Q"},
                              {"answer", "A"},
                              {"subject", "Math"},
                              {"topic_id", ""},
                              {"ease_factor", 2.5},
                              {"interval", 6},
                              {"repetitions", 9223372036854775807LL},
                              {"next_review_date", TODAY},
                              {"created_at", "x"}});
  test_store().update_flashcard("f1",
                                {{"times_shown", 9223372036854775807LL}, {"times_correct", 9223372036854775807LL}});
  // A correct answer would raise the three counters. The rating must still succeed, with each of
  // them left where it is.
  ASSERT_EQ(call("rate_flashcard", "f1", true)["success"], true);
  const Json card = test_store().get_all_flashcards().at(0);
  EXPECT_EQ(card["times_shown"], 9223372036854775807LL);
  EXPECT_EQ(card["times_correct"], 9223372036854775807LL);
  EXPECT_EQ(card["repetitions"], 9223372036854775807LL);
}

TEST_F(StoredValuesTest, AnEntryWithANumericIdKeepsItsCountersAndDifficulty) {
  Json card = valid_entry("flashcards");
  // Ids may arrive as numbers and are stored as text, 5 as "5". Values that are written for an
  // entry after its row have to use the converted id, or they would miss the row.
  card["id"] = 5;
  card["times_shown"] = 4;
  card["times_correct"] = 3;
  Json done = valid_entry("fitness_workouts");
  done["id"] = 6;
  done["difficulty"] = 7;
  const Json doc = {{"flashcards", Json::array({card})},
                    {"fitness_sports", Json::array({valid_entry("fitness_sports")})},
                    {"fitness_workouts", Json::array({done})}};
  ASSERT_EQ(call("import_data", doc.dump())["success"], true);
  const Json cards = quillet::testing::test_store().get_all_flashcards(),
             workouts = quillet::testing::test_store().get_all_fitness_workouts();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]["id"], "5");
  EXPECT_EQ(cards[0]["times_shown"], 4);
  ASSERT_EQ(workouts.size(), 1u);
  EXPECT_EQ(workouts[0]["id"], "6");
  EXPECT_EQ(workouts[0]["difficulty"], 7);
}

// What the operations accept nests so that every later backup of it reads back.
TEST_F(StoredValuesTest, StoredNestingAlwaysFitsIntoABackup) {
  // Puts the number 1 inside as many lists as asked: nested(2) is [[1]].
  const auto nested = [](std::size_t depth) {
    Json v = 1;
    for (std::size_t i = 0; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
  };
  // 255 levels are refused and 254 are accepted further down, so the two calls pin the limit from
  // both sides. If the limit changes, both numbers have to move together.
  EXPECT_THROW(call("update_settings", Json{{"page_state", nested(255)}}), Failure);
  // [[1]] is far from too deep, but the ids must be a flat list of text. The next call shows that
  // a flat list of numbers is refused too.
  EXPECT_THROW(call("add_exam", Json{{"name", "E"}, {"exam_date", day(9)}, {"topic_ids", nested(2)}}), Failure);
  EXPECT_THROW(call("add_exam", Json{{"name", "E"}, {"exam_date", day(9)}, {"topic_ids", Json::array({1, 2})}}),
               Failure);
  ASSERT_EQ(call("update_settings", Json{{"page_state", nested(254)}})["success"], true);
  ASSERT_EQ(call("add_exam", Json{{"name", "E"}, {"exam_date", day(9)}, {"topic_ids", Json::array({"a"})}})["success"],
            true);
  // The deepest accepted value is now in the store. Making a backup and restoring it proves that
  // the levels a backup adds around the value still fit the reader.
  const Json backup = call("backup_now");
  ASSERT_EQ(backup["success"], true);
  const Json restored = call("restore_backup", backup["name"]);
  EXPECT_EQ(restored["success"], true) << restored.dump();
}

// A `previous` map changed on its way back from the page restores nothing it did not record.
TEST_F(StoredValuesTest, AnUndoOfAChangedPreviousWritesNothing) {
  // Starts from a valid session, so that a refusal comes from the row not having been recorded,
  // not from a broken column. The writers below capture it by reference and see the topic_id that
  // each round sets.
  Json forged_row = valid_session();
  forged_row["id"] = "forged";
  struct Forgery {
    const char* what;
    std::function<void(Json&)> change;
  };
  // The first three smuggle rows into removed_sessions, the others alter values that were
  // recorded. A well-formed new row is refused just like one with an impossible date or rating.
  const std::vector<Forgery> forgeries = {
      {"a new row", [&](Json& p) { p["removed_sessions"].push_back(forged_row); }},
      {"made-up completed history",
       [&](Json& p) {
         Json r = forged_row;
         r["status"] = "completed";
         r["rating"] = 10;
         p["removed_sessions"].push_back(r);
       }},
      {"a session on 10000-01-01",
       [&](Json& p) {
         Json r = forged_row;
         r["scheduled_date"] = "10000-01-01";
         p["removed_sessions"].push_back(r);
       }},
      {"a status no session has", [](Json& p) { p["session"]["status"] = "weird"; }},
      {"a rating of 1e308", [](Json& p) { p["session"]["rating"] = 1e308; }},
      {"a calibration of -5", [](Json& p) { p["memory_calibration"] = -5; }},
      {"a repetition count as text", [](Json& p) { p["topic"]["repetitions"] = "many"; }},
  };
  for (const Forgery& f : forgeries) {
    for (const Json& t : test_store().get_all_topics()) test_store().delete_topic(t["id"]);
    const std::string topic = add_reviewed("Algebra", 4.0, 3);
    // One session is due today and gets completed; a later one gives the topic a plan that goes
    // beyond it.
    const std::string due = add_session(topic, TODAY);
    add_session(topic, day(4));
    const Json done = call("complete_session", due, 8);
    ASSERT_EQ(done["success"], true);
    // A copy, so the answer's own map stays intact for the valid undo at the end of the round.
    Json forged = done["previous"];
    // Has to come before the change, because some of the writers copy this row into the map.
    forged_row["topic_id"] = topic;
    f.change(forged);
    const Json before = call("export_data");
    Json answer;
    // A refusal may be an exception or an answer without success. Both are brought to the same
    // form, since what counts is that nothing was written.
    try {
      answer = call("undo_completion", due, forged);
    } catch (const Failure&) {
      answer = Json{{"success", false}};
    }
    EXPECT_EQ(answer["success"], false) << f.what;
    Json after = call("export_data");
    // The time of the export differs between the two calls and says nothing about the data, so it
    // is levelled before the comparison.
    after["exported_at"] = before["exported_at"];
    EXPECT_EQ(after, before) << f.what;
    // The map as answered still takes the completion back, also with its members in another
    // order and whole reals written as whole numbers, as a page's JSON writer may send it.
    const Json& answered = done["previous"];
    // Inserting the members from last to first reverses their order, as Json keeps the order of
    // insertion.
    Json reordered = Json::object();
    for (auto it = answered.rbegin(); it != answered.rend(); ++it) reordered[it.key()] = it.value();
    // Makes sure the recorded stability is the 4.0 from before the completion; only then is the
    // whole number 4 the same value in another form.
    ASSERT_EQ(reordered["topic"]["stability"], 4.0);
    reordered["topic"]["stability"] = 4;
    // Succeeds after the forged attempt, so a refused undo must not use up or spoil the completion
    // that it was aimed at.
    EXPECT_EQ(call("undo_completion", due, reordered)["success"], true) << f.what;
    EXPECT_EQ(test_store().get_session(due)["status"], "scheduled") << f.what;
  }
}

}  // namespace
}  // namespace quillet::api::testing

// Malformed arguments fail the call through the frame, are logged once, and write nothing.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using StudyInputTest = StudyTest;

// Puts topics, sessions, settings and exams into one value, so a single comparison catches a write
// to any of the four. It reads the store directly, not through the API under test.
Json snapshot() {
  return {test_store().get_all_topics(), test_store().get_all_sessions(), test_store().get_settings(),
          test_store().get_all_exams()};
}

TEST_F(StudyInputTest, MalformedArgumentsFailAndChangeNothing) {
  // The failing calls need something to damage: a reviewed topic, a session of today, a skipped
  // one, a rebuilt plan and a subject colour. All of it must be in place before the snapshot is
  // taken, or the setup itself would count as a change.
  const std::string topic = add_reviewed("kept", 10.0, 10);
  const std::string s = add_session(topic, day(0));
  add_session(topic, day(-1), "auto", "skipped");
  call("recalculate_schedule");
  test_store().update_settings({{"subject_colors", Json{{"Math", "#337EA9"}}}});

  struct Case {
    const char* operation;
    Json args;
  };
  // Each args is the whole positional list. Json::array() is a call without arguments, where a
  // plain {} would be null. Several rows put a bad value beside good ones, such as priority
  // 2.5e300 beside the name "ok", so a handler that stored the good part first would fail the
  // snapshot comparison.
  const Case cases[] = {
      {"add_topic", Json::array()},
      {"add_topic", {"just a name"}},
      {"add_topic", {Json::object()}},
      {"add_topic", {{{"name", nullptr}}}},
      {"add_topic", {{{"name", 42}}}},
      {"add_topic", {{{"name", "x"}, {"subject", "Chem"}, {"priority", "high"}}}},
      {"add_topic", {{{"name", "x"}, {"subject", "Chem"}, {"priority", nullptr}}}},
      {"add_topic", {{{"name", "x"}, {"subject", "Chem"}, {"priority", Json::array({1})}}}},
      {"add_topic", {{{"name", "x"}, {"subject", "Chem"}, {"session_duration", "long"}}}},
      {"add_topic", {{{"name", "x"}, {"subject", nullptr}}}},
      {"add_topic", {{{"name", "x"}, {"subject", Json::object()}}}},
      {"add_topic", {{{"name", "x"}, {"subject", "Chem"}, {"description", Json::array()}}}},
      {"update_topic", {topic}},
      {"update_topic", {topic, "name"}},
      {"update_topic", {topic, {{"priority", "high"}}}},
      {"update_topic", {topic, {{"name", "ok"}, {"priority", 2.5e300}}}},
      {"update_topic", {topic, {{"name", nullptr}}}},
      {"update_topic", {topic, {{"session_duration", "long"}}}},
      {"update_topic", {Json::array({topic}), {{"name", "x"}}}},
      {"delete_topic", Json::array()},
      {"delete_topic", {Json::object()}},
      {"update_subject_color", {"Math"}},
      {"update_subject_color", {5, "#000000"}},
      {"update_subject_color", {"Math", nullptr}},
      {"complete_session", {s}},
      {"complete_session", {s, "good"}},
      {"complete_session", {s, nullptr}},
      {"complete_session", {s, Json::array({7})}},
      {"complete_session", {s, 7.5, Json::object()}},
      {"complete_session", {s, std::numeric_limits<double>::quiet_NaN()}},
      {"complete_session", {s, 1e300}},
      {"skip_session", Json::array()},
      {"schedule_manual_session", {topic}},
      {"schedule_manual_session", {topic, 20260305}},
      {"schedule_manual_session", {topic, day(2), 1430}},
      {"reschedule_session", {s, nullptr}},
      {"reschedule_session", {s, day(2), Json::array()}},
      {"set_session_time", {s}},
      {"set_session_time", {s, 1430}},
      {"restore_topic", {"topic"}},
      {"restore_topic", {Json{{"id", "new"}, {"name", "n"}}, "sessions"}},
      {"restore_topic", {Json{{"id", "new"}, {"name", "n"}}, Json::array({Json{{"id", "s"}}, 5})}},
      {"restore_session", {Json::array()}},
      {"get_sessions_for_date", {5}},
      {"get_sessions_in_range", {day(0)}},
  };
  const Json before = snapshot();
  int records = dir_.error_records();
  for (const Case& c : cases) {
    // Json prints a NaN as null, so the NaN row of complete_session reads like the null row in a
    // failure message.
    const std::string what = std::string(c.operation) + " " + c.args.dump();
    EXPECT_THROW(api_.call(c.operation, c.args), std::exception) << what;
    // The expected total grows by one per row: with n records before the loop, the first row wants
    // n + 1 and the second n + 2. A call that logs nothing or logs twice fails here.
    EXPECT_EQ(dir_.error_records(), ++records) << what;
    EXPECT_NE(dir_.error_log().rfind("\u2014 api." + std::string(c.operation) + "\n"), std::string::npos) << what;
    // Stops at the first write, because every later row is compared with the same snapshot and
    // would fail too.
    ASSERT_EQ(snapshot(), before) << what;
  }
}

TEST_F(StudyInputTest, AStoredDateThatIsNoDateCountsAsNoReview) {
  const std::string topic = add_topic(
      "broken", {{"stability", 5.0}, {"difficulty", 5.0}, {"repetitions", 1}, {"last_review_date", "last week"}});
  const std::string s = add_session(topic, day(0));
  EXPECT_NO_THROW(api_.call("get_topics"));
  EXPECT_NO_THROW(api_.call("get_sessions"));
  EXPECT_EQ(call("complete_session", s, 7)["success"], true);
  // The completion replaces the unreadable date, so the topic is an ordinary reviewed one from
  // here on.
  EXPECT_EQ(quillet::testing::test_store().get_topic(topic)["last_review_date"], TODAY);
  // An unreadable scheduled date only loses the explanation.
  test_store().delete_topic(topic);
  const std::string odd = add_session(add_reviewed("fine", 5.0, 2), "next tuesday");
  Json all = api_.call("get_sessions");
  // Only the new session is left, so deleting the topic took its sessions along. The check also
  // guards all[0].
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["id"], odd);
  EXPECT_EQ(all[0]["why"], "");
}

}  // namespace
}  // namespace quillet::api::testing

// Values a careless or hostile caller may send, and what old files may already hold: numbers the
// planner adds up, dates it counts with, deeply nested and huge texts. Refusals write nothing;
// stored oddities never break a read or a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "backend/api/error_log.h"
#include "common/json_text.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

// Everything the refused writes below could have touched.
Json snapshot() {
  // Reads go straight to the store, so taking a snapshot does not depend on the API under test. A
  // kind of data left out here could change unnoticed.
  return Json{{"topics", test_store().get_all_topics()},
              {"sessions", test_store().get_all_sessions()},
              {"exams", test_store().get_all_exams()},
              {"special", test_store().get_all_special_dates()},
              {"restrictions", test_store().get_all_study_restrictions()},
              {"settings", test_store().get_settings()}};
}

// Every test starts with one topic and one session three days ahead. The refused updates need
// these real ids, so that the bad value is what gets judged.
class HostileInputTest : public StudyTest {
 protected:
  void SetUp() override {
    topic_ = add_topic("Algebra");
    session_ = add_session(topic_, day(3));
  }
  std::string topic_, session_;
};

TEST_F(HostileInputTest, OutOfBoundsNumbersAndBadDatesAreRefusedBeforeAnythingIsWritten) {
  // The largest signed 64-bit number: adding even one minute to it would overflow.
  const Json huge = 9223372036854775807LL;
  struct Case {
    const char* operation;
    Json args;
  };
  // Most numbers sit just outside a bound or at the far end of the type: 1441 is one minute more
  // than a day has, 1001 one more than the accepted 1000. "-5" shows that numbers sent as text are
  // checked too. The dates fail in different ways: "2026-02-30" has the right shape but names no
  // day, "20260101" lacks the dashes, "2026-12-24 " has a trailing space, and "9999-12-31" is a
  // real day but too far out.
  const std::vector<Case> cases = {
      {"add_topic", Json::array({{{"name", "T"}, {"session_duration", huge}}})},
      {"add_topic", Json::array({{{"name", "T"}, {"session_duration", -1000}}})},
      {"add_topic", Json::array({{{"name", "T"}, {"session_duration", 1441}}})},
      {"update_topic", Json::array({topic_, {{"session_duration", "-5"}}})},
      {"update_topic", Json::array({topic_, {{"session_duration", 100000}}})},
      {"update_settings", Json::array({{{"max_sessions_per_day", -9223372036854775807LL - 1}}})},
      {"update_settings", Json::array({{{"max_sessions_per_day", 1001}}})},
      {"update_settings", Json::array({{{"daily_goal_minutes", 0}}})},
      {"update_settings", Json::array({{{"daily_goal_minutes", 1441}}})},
      {"update_settings", Json::array({{{"default_session_duration", -1}}})},
      // Session days: the texts that once made every later get_exams fail, and far-out pins.
      {"schedule_manual_session", Json::array({topic_, "2026-12-24T09:00"})},
      {"schedule_manual_session", Json::array({topic_, "20260101"})},
      {"schedule_manual_session", Json::array({topic_, "2026-12-24 "})},
      {"schedule_manual_session", Json::array({topic_, "2026-02-30"})},
      {"schedule_manual_session", Json::array({topic_, "9999-12-31"})},
      {"reschedule_session", Json::array({session_, "2026-12-24T09:00"})},
      {"reschedule_session", Json::array({session_, "9999-12-31"})},
      {"reschedule_session", Json::array({session_, "0001-01-01"})},
      {"restore_session", Json::array({{{"id", "r1"}, {"topic_id", topic_}, {"scheduled_date", "2026-3-4"}}})},
      {"add_exam", Json::array({{{"name", "E"}, {"exam_date", "tomorrow"}}})},
      {"add_exam", Json::array({{{"name", "E"}, {"exam_date", 20260310}}})},
      {"update_exam", Json::array({"some-exam", {{"exam_date", "2026-03-10T00:00"}}})},
      {"add_special_date", Json::array({{{"name", "D"}, {"start_date", "2026-03-04x"}}})},
      {"add_special_date", Json::array({{{"name", "D"}, {"start_date", "2026-03-04"}, {"end_date", "9999-12-31"}}})},
      {"update_special_date", Json::array({"some-day", {{"start_date", "March 4"}}})},
      {"add_study_restriction", Json::array({{{"start_date", "2026-03-04"}, {"end_date", "2026-13-01"}}})},
      {"add_study_restriction", Json::array({{{"start_date", nullptr}}})},
  };
  for (const Case& c : cases) {
    // Snapshot and record count are taken anew for each case, so one case that does write cannot
    // make the following ones fail as well.
    const Json before = snapshot();
    const int records = dir_.error_records();
    // Any exception type will do here; what matters is that the call fails, changes nothing and is
    // logged once.
    EXPECT_THROW(api_.call(c.operation, c.args), std::exception) << c.operation << " " << c.args.dump();
    EXPECT_EQ(snapshot(), before) << c.operation << " " << c.args.dump();
    EXPECT_EQ(dir_.error_records(), records + 1) << c.operation;
  }
}

TEST_F(HostileInputTest, TheBoundsThemselvesAreAccepted) {
  // The accepted range for a duration is 1 to 1440 minutes, and a number sent as text, "1440",
  // passes like a plain one.
  EXPECT_EQ(call("add_topic", Json{{"name", "Short"}, {"session_duration", 1}})["success"], true);
  EXPECT_EQ(call("add_topic", Json{{"name", "Long"}, {"session_duration", "1440"}})["success"], true);
  // Zero is not refused as a duration: it comes back as null, meaning the topic has none of its
  // own.
  EXPECT_EQ(call("add_topic", Json{{"name", "Default"}, {"session_duration", 0}})["topic"]["session_duration"],
            nullptr);
  // The lower bounds differ: a cap of 0 sessions is accepted, while a daily goal of 0 minutes is
  // refused above.
  EXPECT_EQ(
      call("update_settings",
           Json{{"max_sessions_per_day", 0}, {"daily_goal_minutes", 1440}, {"default_session_duration", 1}})["success"],
      true);
  EXPECT_EQ(call("update_settings", Json{{"max_sessions_per_day", 1000}})["success"], true);
  // 36000 days is more than 98 years ahead and still accepted, so the limit on far-out days lies
  // somewhere between that and 9999-12-31.
  EXPECT_EQ(call("reschedule_session", session_, day(36000))["success"], true);
  // A special date's empty end covers no day and stays as it was.
  EXPECT_EQ(call("add_special_date",
                 Json{{"name", "D"}, {"start_date", day(1)}, {"end_date", ""}})["special_date"]["end_date"],
            "");
}

// Old files may hold what the checks now refuse; the planner's sums must still hold.
TEST_F(HostileInputTest, StoredExtremeNumbersNeitherWrapNorFreeBudget) {
  // The settings and the oversized durations are written past the API, whose checks would refuse
  // such durations.
  test_store().update_settings({{"max_sessions_per_day", 3}, {"daily_goal_minutes", 60}});
  // The two values break a naive sum in opposite ways. The largest number plus 25 wraps to a
  // negative total, and -1000 added to a day's minutes would make a 60-minute goal look as if 1060
  // were free.
  for (const Json& duration : {Json(9223372036854775807LL), Json(-1000)}) {
    // Topics of the round before are removed, so each duration is tried with the same twelve
    // topics.
    for (const Json& t : test_store().get_all_topics()) test_store().delete_topic(t["id"]);
    // Only the first topic carries the extreme value. The other eleven take 25 minutes each, so
    // there are enough ordinary sessions to overfill a day if the sum goes wrong.
    for (int i = 0; i < 12; ++i)
      add_topic("T" + std::to_string(i), {{"session_duration", i == 0 ? duration : Json(25)}});
    call("recalculate_schedule");
    // Sessions are counted per day, and only those still scheduled, because the cap of 3 set above
    // is about planned work.
    std::map<std::string, int> per_day;
    for (const Json& s : test_store().get_all_sessions())
      if (s["status"] == "scheduled") ++per_day[s["scheduled_date"]];
    for (const auto& [date, n] : per_day) EXPECT_LE(n, 3) << date << " with a stored duration " << duration;
  }
  // The smallest cap there is halves on a reduced day without overflowing.
  test_store().update_settings({{"max_sessions_per_day", -9223372036854775807LL - 1}});
  add_special(day(1), day(30), "reduced", 5);
  EXPECT_NO_THROW(call("recalculate_schedule"));
}

TEST_F(HostileInputTest, APinOnTheLastDayLeadsToNoSessionPastIt) {
  // The pin is stored directly, since reschedule_session refuses this day. It is the last one that
  // a four-digit year can hold, so stepping one day further leaves the format.
  test_store().update_session(session_, {{"scheduled_date", "9999-12-31"}, {"reschedule_reason", "manual"}});
  call("recalculate_schedule");
  for (const Json& s : test_store().get_all_sessions()) {
    const std::string date = s["scheduled_date"];
    // The parse check is needed beside the comparison: as text, "10000-01-01" sorts before
    // "9999-12-31", so the bound alone would let a five-digit year pass.
    EXPECT_TRUE(parse_date(date).has_value()) << date;
    EXPECT_LE(date, "9999-12-31");
  }
}

TEST_F(HostileInputTest, AStoredSessionDayThatIsNoDateBreaksNoRead) {
  add_exam(day(10), Json::array({topic_}));
  // These are texts that schedule_manual_session or its like would refuse. They are stored as
  // manual pins on a topic that belongs to the exam, so that working out the exam's readiness
  // meets them.
  for (const char* bad : {"2026-12-24T09:00", "20260101", "2026-03-05 "}) add_session(topic_, bad, "manual");
  const Json exams = call("get_exams");
  // This one has to stop the test, because the next line reads the first element.
  ASSERT_EQ(exams.size(), 1u);
  EXPECT_TRUE(exams[0]["readiness"].is_number_integer()) << exams.dump();
  EXPECT_NO_THROW(call("recalculate_schedule"));
  EXPECT_NO_THROW(call("get_topics"));
  EXPECT_NO_THROW(call("get_sessions"));
}

TEST_F(HostileInputTest, NestingBeyondTheLimitIsRefusedWhileParsing) {
  // Wraps the number 1 in the given count of lists or maps: depth 2 gives [[1]] or {"a":{"a":1}}.
  const auto nested = [](std::size_t depth, bool map) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += map ? "{\"a\":" : "[";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += map ? "}" : "]";
    return text;
  };
  for (bool map : {false, true}) {
    // The limit is inclusive: exactly MAX_JSON_DEPTH levels are still read.
    EXPECT_TRUE(parse_json_text(nested(MAX_JSON_DEPTH, map)).value) << map;
    // One level too many tests the edge. 100000 levels test that the parser gives up while
    // reading, since recursing that far could exhaust the stack.
    for (std::size_t depth : {MAX_JSON_DEPTH + 1, std::size_t{100000}}) {
      JsonParse p = parse_json_text(nested(depth, map));
      EXPECT_FALSE(p.value) << depth;
      EXPECT_TRUE(p.too_deep) << depth;
    }
  }
  // An ordinary syntax error fills the error text but leaves too_deep unset, so a caller can tell
  // the two apart.
  JsonParse broken = parse_json_text("[1,");
  EXPECT_FALSE(broken.value);
  EXPECT_FALSE(broken.too_deep);
  EXPECT_FALSE(broken.error.empty());
  // Stored JSON text that nests too deep is read as text that is not JSON: a logged failure.
  test_store().update_settings({{"subject_colors", nested(100000, true)}});
  // The bad text is stored without complaint and fails only when an operation needs it, here
  // adding a topic with a new subject.
  const int records = dir_.error_records();
  EXPECT_THROW(call("add_topic", Json{{"name", "N"}, {"subject", "New"}}), std::exception);
  EXPECT_EQ(dir_.error_records(), records + 1);
}

// A map of `count` members "k<i>": value, in order.
std::string map_of(std::size_t count, const std::string& value) {
  // map_of(2, "1") gives {"k0":1,"k1":1}. The value is pasted in as raw JSON, so a text has to
  // bring its own quotes.
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
  return text + "}";
}

TEST(JsonReadTest, RepeatedKeysKeepTheirFirstPlaceAndTakeTheLaterValueInSmallAndLargeMaps) {
  // The large cases drop the closing brace of this map and append more members, repeating keys
  // from its start, middle and end.
  const std::string large = map_of(200, "1");
  const std::string cases[] = {
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"a":[2],"b":null})",
      large.substr(0, large.size() - 1) + R"(,"k7":"again","k150":{"k1":2},"new":3,"k199":4})",
      large.substr(0, large.size() - 1) + R"(,"k3":1,"k3":2,"k3":3})",
  };
  for (const std::string& text : cases) {
    JsonParse p = parse_json_text(text);
    ASSERT_TRUE(p.value) << text.substr(0, 80);
    // The dumps are compared rather than the values, so that the order of the members counts too.
    // Json::parse serves as the reference.
    EXPECT_EQ(p.value->dump(), Json::parse(text).dump()) << text.substr(0, 80);
  }
  const Json read = *parse_json_text(cases[2]).value;
  // Of the four appended members only "new" adds a key, hence 200 + 1. The other three replace
  // values in place.
  EXPECT_EQ(read.size(), 201u);
  EXPECT_EQ(read["k7"], "again");
  EXPECT_EQ(read.begin().key(), "k0");
}

// Values that would take far more memory than the text allows are refused while they are read;
// records and texts of tiny values below the floor are read.
TEST(JsonReadTest, TextsOfManyTinyValuesAreRefusedOnceTheirValuesOutgrowTheText) {
  // Builds a list of equal items: repeat("1", 3) gives [1,1,1].
  const auto repeat = [](const std::string& item, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
    return text + "]";
  };
  const std::string record = R"({"id": "0b1f3c2e-7d4a-4e8b-9f6a-2d7e9b1f8a30", "topic_name": "Linear algebra", )"
                             R"("scheduled_date": "2026-03-02", "scheduled_time": null, "scheduled_duration": 25, )"
                             R"("status": "completed", "rating": 4, "notes": ""})";
  // The flag says whether the text should be read. Size alone does not decide: 200000 records of
  // eight members pass because each value comes with plenty of text, while five million ones,
  // about 10 MB with two bytes per value, are refused.
  const struct {
    const char* what;
    std::string text;
    bool read;
  } cases[] = {
      {"records", repeat(record, 200000), true},
      {"a map of long members", map_of(300000, R"("a text of forty characters, more or less")"), true},
      {"whole numbers below the floor", repeat("1", 100000), true},
      {"whole numbers", repeat("1", 5000000), false},
      {"empty maps", repeat("{}", 3000000), false},
      {"short texts", repeat(R"("ab")", 3000000), false},
      {"a map of tiny members", map_of(2000000, "1"), false},
  };
  for (const auto& c : cases) {
    JsonParse p = parse_json_text(c.text);
    EXPECT_EQ(bool(p.value), c.read) << c.what;
    // too_large has to mirror the result exactly, so a text that is read never carries the flag.
    EXPECT_EQ(p.too_large, !c.read) << c.what;
    if (!c.read) {
      EXPECT_EQ(p.error, "the JSON text holds more values than its size allows") << c.what;
    }
  }
}

TEST_F(HostileInputTest, TheLogKeepsAShortPrefixOfEveryQuotedValue) {
  // One mebibyte, 1048576 bytes, far more than the log may keep of it.
  const std::string big(1 << 20, 'x');
  // The big text arrives once inside a list and once as a plain value, so both ways of quoting it
  // in a message have to be shortened.
  EXPECT_THROW(call("add_topic", Json{{"name", Json::array({big})}}), std::exception);
  EXPECT_THROW(call("add_exam", Json{{"name", "E"}, {"exam_date", big}}), std::exception);
  const std::string log = dir_.error_log();
  // The bound covers both records together; uncut, they would quote about two mebibytes.
  EXPECT_LT(log.size(), 6000u);
  // The marker states how many bytes were dropped. With the 80 bytes kept in the cases below, that
  // is 1048576 - 80 = 1048496.
  EXPECT_NE(log.find(std::string(QUOTED_VALUE_KEEP, 'x') + "\u2026[" + std::to_string(big.size() - QUOTED_VALUE_KEEP) +
                     " more bytes]"),
            std::string::npos)
      << log;
  EXPECT_EQ(dir_.error_records(), 2);

  struct Case {
    std::string message, kept;
  };
  const std::string long_text(200, 'y');
  // Single and double quotes are handled alike, and the closing quote stays after the marker. From
  // 200 letters, 80 are kept and 120 counted. A quote that is never closed marks no value, so that
  // text stays whole. In the last case the cut moves back to 79 bytes, which leaves 2 + 200 = 202
  // dropped.
  const std::vector<Case> cases = {
      {"short 'value' stays", "short 'value' stays"},
      {"name: '" + long_text + "' end", "name: '" + std::string(80, 'y') + "\u2026[120 more bytes]' end"},
      {"a \"" + long_text + "\"", "a \"" + std::string(80, 'y') + "\u2026[120 more bytes]\""},
      {"unclosed '" + long_text, "unclosed '" + long_text},
      // A cut never splits a character: 79 bytes of 'z', then a two-byte letter across the edge.
      {"'" + std::string(79, 'z') + "\u00e9" + long_text + "'", "'" + std::string(79, 'z') + "\u2026[202 more bytes]'"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_quoted_values(c.message), c.kept) << c.message;
  // Without any quotes, only the limit on the whole message applies: of 10000 bytes, 8000 are
  // dropped and MESSAGE_KEEP remain.
  EXPECT_EQ(cut_quoted_values(std::string(10000, 'w')).size(),
            MESSAGE_KEEP + std::string("\u2026[8000 more bytes]").size());
}

}  // namespace
}  // namespace quillet::api::testing

// The session lists: explanations, today's filters and order, and the plain lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using SessionViewsTest = StudyTest;

// Returns the "why" text of the session with this id. A session missing from the list gives
// "<absent>", so it can't be mistaken for one listed with an empty explanation.
std::string why_of(const Json& sessions, const std::string& id) {
  for (const Json& s : sessions)
    if (s["id"] == id) return s["why"];
  return "<absent>";
}

TEST_F(SessionViewsTest, ExplanationTexts) {
  const std::string fresh = add_topic("fresh");
  const std::string reviewed = add_reviewed("reviewed", 10.0, 7);  // ten days before day(3)
  // crammed, soon and later get subjects of their own so that each one meets a single exam below.
  // The exams are tied to them by subject, since the array passed with each exam is empty.
  const std::string crammed = add_topic("crammed", Json::object(), 3, "Law");
  const std::string soon = add_topic("soon", Json::object(), 3, "Art");
  const std::string later = add_topic("later", Json::object(), 3, "Music");
  add_exam(day(4), Json::array(), "Law");
  add_exam(day(17), Json::array(), "Art");
  add_exam(day(18), Json::array(), "Music");
  add_exam(day(0), Json::array(), "Math");  // dated today: not upcoming

  struct Case {
    std::string id, why;
  };
  // The rows also fix which explanation wins. An exam from 1 to 14 days ahead beats "First
  // session", because crammed and soon were never reviewed either. later is 15 days from its exam,
  // and crammed on day(5) is past its own, so both fall through to "First session". An unknown
  // topic, an unreadable date or a status other than scheduled gives an empty text, even when the
  // reason is "manual". The braces evaluate in order, so the sessions are stored in the order of
  // the rows.
  const std::vector<Case> cases = {
      {add_session(fresh, day(1), "manual"), "Pinned by you \u2014 the planner works around it"},
      {add_session(fresh, day(1), "extra"), "Added by you \u2014 extra practice on top of the plan"},
      {add_session(fresh, day(1), "missed", "scheduled", "2026-02-27"), "Catch-up \u2014 missed on 2026-02-27"},
      {add_session(fresh, day(1), "missed", "scheduled", ""), "Catch-up \u2014 missed on a previous day"},
      {add_session(fresh, day(1), "skipped"), "Moved here when you skipped it"},
      {add_session(crammed, day(3)), "Exam preparation \u2014 1 day before the exam"},
      {add_session(soon, day(3)), "Exam preparation \u2014 14 days before the exam"},
      {add_session(later, day(3)), "First session \u2014 starts the memory clock for this topic"},
      {add_session(crammed, day(5)), "First session \u2014 starts the memory clock for this topic"},
      {add_session(fresh, day(2), nullptr), "First session \u2014 starts the memory clock for this topic"},
      {add_session(reviewed, day(3)),
       "Optimal timing \u2014 recall will be \u224890% here, the sweet spot where reviewing strengthens memory most"},
      {add_session("t-gone", day(3)), ""},
      {add_session(fresh, "someday"), ""},
      {add_session(fresh, day(-1), "auto", "completed"), ""},
      {add_session(fresh, day(1), "manual", "skipped"), ""},
      {add_session(fresh, day(1), "auto", "missed"), ""},
  };
  // One read after all the rows are stored serves every case. The size check shows that sessions
  // without an explanation are still listed.
  const Json all = api_.call("get_sessions");
  ASSERT_EQ(all.size(), cases.size());
  for (const Case& c : cases) EXPECT_EQ(why_of(all, c.id), c.why) << session(c.id).dump();
  // back() is the member inserted last, since this Json type keeps insertion order, as the key
  // lists compared further down also need.
  for (const Json& s : all) EXPECT_EQ(s.back(), s["why"]) << "why is the last key";
}

TEST_F(SessionViewsTest, ExplanationsUseTheStoredFactorUnclamped) {
  const std::string reviewed = add_reviewed("reviewed", 10.0, 10);
  const std::string id = add_session(reviewed, day(0));
  // Ten days after the review a topic of this strength stands at 90% with no factor set, as in the
  // test above. A factor of 3 slows the forgetting, which lifts the same ten days to 96%, and both
  // lists must show that figure.
  test_store().update_settings({{"memory_calibration", 3.0}});
  const std::string expected =
      "Optimal timing \u2014 recall will be \u224896% here, the sweet spot where reviewing strengthens memory most";
  EXPECT_EQ(why_of(api_.call("get_sessions"), id), expected);
  EXPECT_EQ(why_of(api_.call("get_today_sessions"), id), expected);
  // A null, a zero or a text can't scale anything, so the explanation has to fall back to the 90%
  // of an unset factor. Each pass overwrites the setting left by the one before.
  for (Json unusable : {Json(nullptr), Json(0), Json("abc")}) {
    test_store().update_settings({{"memory_calibration", unusable}});
    EXPECT_NE(why_of(api_.call("get_sessions"), id).find("\u224890%"), std::string::npos) << unusable.dump();
  }
}

TEST_F(SessionViewsTest, TodayPutsTheMostFragileFirstAndCompletedLast) {
  // Equal strength with different gaps since the review makes recall alone decide between these
  // two: 5 days against 44.
  const std::string strong = add_reviewed("strong", 10.0, 5);  // recall about 0.95
  const std::string weak = add_reviewed("weak", 10.0, 44);     // about 0.70
  const std::string fresh1 = add_topic("fresh1");
  const std::string fresh2 = add_topic("fresh2");
  const std::string done = add_topic("done");
  // Storage order is by time: the completed one first, the never-reviewed ones last.
  const std::string s_done = add_session(done, day(0), "auto", "completed", nullptr, "08:00");
  const std::string s_strong = add_session(strong, day(0), "auto", "scheduled", nullptr, "09:00");
  const std::string s_gone = add_session("t-gone", day(0), "auto", "scheduled", nullptr, "09:30");
  const std::string s_weak = add_session(weak, day(0), "auto", "scheduled", nullptr, "10:00");
  const std::string s_fresh1 = add_session(fresh1, day(0), "auto", "scheduled", nullptr, "11:00");
  // A skipped session stays among the open ones; only completion sends a session to the end.
  const std::string s_fresh2 = add_session(fresh2, day(0), "auto", "skipped", nullptr, "12:00");
  add_session(fresh1, day(1));  // another day

  std::vector<std::string> order;
  for (const Json& s : api_.call("get_today_sessions")) order.push_back(s["id"]);
  // Never-reviewed topics count as the most fragile and keep their time order between themselves.
  // Then come the weak and the strong topic by rising recall. The session whose topic doesn't
  // exist follows every known open one despite its 09:30 start. s_done is last although its topic
  // was never reviewed and it has the earliest time, so completion outweighs fragility.
  EXPECT_EQ(order, (std::vector<std::string>{s_fresh1, s_fresh2, s_weak, s_strong, s_gone, s_done}));
}

TEST_F(SessionViewsTest, TodayOnADayOffOrAReducedDay) {
  const std::string p1 = add_topic("p1", Json::object(), 1);
  const std::string p2 = add_topic("p2", Json::object(), 2);
  const std::string p3 = add_topic("p3", Json::object(), 3);
  const std::string s1 = add_session(p1, day(0), "auto", "completed");
  const std::string s2 = add_session(p2, day(0));
  add_session(p3, day(0));
  add_session("t-gone", day(0));
  EXPECT_EQ(api_.call("get_today_sessions").size(), 4u);

  // With a limit of 2 the sessions of p1 and p2 stay, while those of p3 and of the unknown topic
  // drop out. s1 is completed, so it still sorts behind s2.
  add_special(day(0), day(0), "reduced", 2);
  std::vector<std::string> ids;
  for (const Json& s : api_.call("get_today_sessions")) ids.push_back(s["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{s2, s1}));

  // Both special days now cover day(0), and the day off wins over the reduced day. The result is
  // an empty array, not null.
  add_special(day(-1), day(1), "off");
  EXPECT_EQ(api_.call("get_today_sessions"), Json::array());
}

TEST_F(SessionViewsTest, PlainListsCarryNoExplanation) {
  const std::string a = add_topic("a");
  // The later time is stored first, so the order checked below can't come from insertion.
  const std::string late = add_session(a, day(1), "auto", "scheduled", nullptr, "18:00");
  const std::string early = add_session(a, day(1), "auto", "scheduled", nullptr, "07:00");
  const std::string before = add_session(a, day(-2));
  const std::string after = add_session(a, day(4));
  add_session("t-other", day(1));

  // Collects the ids and checks on the way that no row carries an explanation. EXPECT is needed
  // here, because the ASSERT macros return without a value and won't compile in a lambda that
  // returns one.
  auto ids = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& s : list) {
      EXPECT_FALSE(s.contains("why"));
      out.push_back(s["id"]);
    }
    return out;
  };
  Json for_day = call("get_sessions_for_date", day(1));
  // Index 0 is the t-other session: it has no time, and untimed sessions come before timed ones.
  ASSERT_EQ(for_day.size(), 3u);
  EXPECT_EQ(for_day[1]["id"], early);
  EXPECT_EQ(for_day[2]["id"], late);
  // Both ends of a range count: day(-2) gives one session and day(1) three, which makes 4. The
  // next check reaches day(4) in the same way.
  EXPECT_EQ(ids(call("get_sessions_in_range", day(-2), day(1))).size(), 4u);
  EXPECT_EQ(ids(call("get_sessions_in_range", day(2), day(4))), (std::vector<std::string>{after}));
  // A topic's own list runs from the latest date to the earliest, the reverse of the day lists.
  EXPECT_EQ(ids(call("get_topic_sessions", a)).front(), after);
  EXPECT_EQ(ids(call("get_topic_sessions", a)).back(), before);
  EXPECT_EQ(call("get_topic_sessions", "nobody"), Json::array());
}

// The calendar's day list: one day's sessions, each explained as get_sessions explains it.
TEST_F(SessionViewsTest, DaySessionsAreThatDayExplained) {
  const std::string a = add_topic("a");
  const std::string pinned = add_session(a, day(1), "manual", "scheduled", nullptr, "09:00");
  // Stored second but an hour earlier, so it must come first in the list.
  const std::string done = add_session(a, day(1), "auto", "completed", nullptr, "08:00");
  add_session(a, day(2));
  const Json list = call("get_day_sessions", day(1));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], done);
  EXPECT_EQ(list[0]["why"], "");
  EXPECT_EQ(list[1]["id"], pinned);
  EXPECT_EQ(list[1]["why"], why_of(api_.call("get_sessions"), pinned));
  EXPECT_EQ(call("get_day_sessions", day(5)), Json::array());
}

// The light topic read: the naming, grouping and painting columns only, in storage order.
TEST_F(SessionViewsTest, TopicNamesAreTheLightColumns) {
  add_topic("zeta", Json::object(), 1, "Law");
  add_reviewed("alpha", 10.0, 3);
  const Json names = api_.call("get_topic_names");
  const Json full = api_.call("get_topics");
  ASSERT_EQ(names.size(), full.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> keys;
    // Comparing by index also ties the order to get_topics. Collecting the keys catches an extra,
    // missing or reordered column, which the value check alone would let through.
    for (const auto& [key, value] : names[i].items()) {
      keys.push_back(key);
      EXPECT_EQ(value, full[i][key]) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "subject", "priority", "color", "last_review_date"}));
  }
}

// The calendar's light range read: the rows of get_sessions_in_range, in its order (tied days and
// times included), with only the columns the grids draw and the colour of each one's topic.
TEST_F(SessionViewsTest, SessionChipsAreTheRangeReadsColumnsWithTheTopicsColour) {
  const std::string a = add_topic("a", {{"color", "#123456"}}, 2, "Law");
  const std::string b = add_topic("b", {{"color", nullptr}});
  // This session and the one on day(3) lie just outside the range asked for. The other eight lie
  // inside it, which is the count expected below.
  add_session(a, day(-1));
  for (const std::string& topic : {b, a, b}) add_session(topic, day(1));  // tied: same day, no time
  add_session(a, day(1), "manual", "scheduled", nullptr, "09:00");
  add_session(b, day(1), "extra", "scheduled", nullptr, "09:00");
  add_session(a, day(1), "auto", "completed", nullptr, "07:30");
  add_session(b, day(0), nullptr, "skipped");
  add_session("t-gone", day(2), "missed", "scheduled", day(-3));
  add_session(a, day(3));

  const std::vector<std::string> columns = {
      "id",     "topic_id",          "topic_name", "subject", "scheduled_date", "scheduled_time", "scheduled_duration",
      "status", "reschedule_reason", "topic_color"};
  // A topic without a colour and a topic that doesn't exist both give null. at() throws on a topic
  // id not listed here instead of adding an entry.
  const std::map<std::string, Json> colour = {{a, "#123456"}, {b, nullptr}, {"t-gone", nullptr}};
  const Json chips = api_.call("get_session_chips", Json::array({day(0), day(2)}));
  const Json full = api_.call("get_sessions_in_range", Json::array({day(0), day(2)}));
  // The fixed count keeps the comparison below from passing on two empty lists.
  ASSERT_EQ(chips.size(), 8u);
  ASSERT_EQ(chips.size(), full.size());
  for (std::size_t i = 0; i < chips.size(); ++i) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : chips[i].items()) {
      keys.push_back(key);
      // topic_color is the one column the full rows can't confirm, so its value comes from the
      // map. Rows are matched by index, so tied sessions must come in the same order from both
      // reads.
      const Json expected = key == "topic_color" ? colour.at(full[i]["topic_id"]) : full[i][key];
      EXPECT_EQ(value, expected) << i << " " << key;
    }
    EXPECT_EQ(keys, columns);
  }
  EXPECT_EQ(call("get_session_chips", day(4), day(9)), Json::array());
}

// The month's read: of each day the first chips of get_session_chips (of the subject asked for),
// each day's count of them, the range's subjects and the colours of the topics it holds.
TEST_F(SessionViewsTest, MonthChipsAreEachDaysFirstChipsWithTheDaysCount) {
  const std::string a = add_topic("a", {{"color", "#123456"}}, 2, "Law");
  const std::string b = add_topic("b", {{"color", nullptr}});
  // Hides the fixture's session() within this test. It sets the subject on the session record
  // itself, so a session's subject can differ from its topic's, as "Art" on topic a does below.
  const auto session = [&](const std::string& topic, const std::string& date, Json subject, Json time = nullptr) {
    Json s = quillet::testing::session_record(new_uuid4(), topic, date, "auto", "scheduled");
    s["subject"] = std::move(subject);
    s["scheduled_time"] = std::move(time);
    quillet::testing::test_store().add_session(s);
  };
  for (const std::string& topic : {b, a, b, a}) session(topic, day(1), topic == a ? "Law" : "");
  session(a, day(1), "Law", "09:00");
  session(b, day(0), "");
  session(a, day(3), "Art");  // outside the range
  const Json chips = api_.call("get_session_chips", Json::array({day(0), day(2)}));
  // Rebuilds the expected chips from the full chip list, keeping its order. No subject means no
  // filter, while "" picks the sessions without one, so a null subject is read as "".
  const auto first_of_each_day = [&](std::size_t per_day, const std::optional<std::string>& subject) {
    Json out = Json::array();
    std::map<std::string, std::size_t> seen;
    for (const Json& chip : chips) {
      const std::string chip_subject = chip["subject"].is_null() ? "" : chip["subject"].get<std::string>();
      if (subject && chip_subject != *subject) continue;
      // The count goes up before the comparison, so with 2 per day the first and second chip of a
      // day pass and the third doesn't.
      if (++seen[chip["scheduled_date"]] <= per_day) out.push_back(chip);
    }
    return out;
  };
  struct Case {
    std::size_t per_day;
    Json subject;
    // An empty result has to be written Json::object(), because {} would build a null.
    Json counts, colors;
  };
  // Counts cover all matching sessions, not just the chips returned: day(1) holds four untimed and
  // one at 09:00, so it stays 5 with 2 per day. "Law" leaves the three of topic a, and "" leaves
  // two on day(1) and one on day(0). "Art" exists only outside the range, so its counts and
  // colours are empty.
  const Case cases[] = {
      {2, nullptr, {{day(0), 1}, {day(1), 5}}, {{a, "#123456"}, {b, nullptr}}},
      {10, nullptr, {{day(0), 1}, {day(1), 5}}, {{a, "#123456"}, {b, nullptr}}},
      {1, "Law", {{day(1), 3}}, {{a, "#123456"}}},
      {3, "", {{day(0), 1}, {day(1), 2}}, {{b, nullptr}}},
      {3, "Art", Json::object(), Json::object()},
  };
  for (const Case& c : cases) {
    const Json month = api_.call("get_month_chips", Json::array({day(0), day(2), c.per_day, c.subject}));
    const std::optional<std::string> subject =
        c.subject.is_null() ? std::nullopt : std::optional(c.subject.get<std::string>());
    EXPECT_EQ(month["chips"], first_of_each_day(c.per_day, subject)) << c.per_day << " " << c.subject;
    EXPECT_EQ(month["counts"], c.counts) << c.subject;
    EXPECT_EQ(month["colors"], c.colors) << c.subject;
    // The subjects ignore the filter, so even the "Art" case lists both subjects of the range.
    EXPECT_EQ(month["subjects"], Json::array({"", "Law"}));
  }
  // A limit of zero chips per day is refused with an exception, not answered with an empty month.
  EXPECT_THROW(call("get_month_chips", day(0), day(2), 0, nullptr), std::exception);
}

// An empty store gives an empty array. Of the four topics two share "Law", which must appear once,
// and the empty subject counts as a value of its own.
TEST_F(SessionViewsTest, TopicSubjectsAreEachTopicsSubjectOnce) {
  EXPECT_EQ(api_.call("get_topic_subjects"), Json::array());
  int n = 0;
  for (const char* subject : {"Law", "", "Art", "Law"})
    add_topic("t" + std::to_string(++n), Json::object(), 3, subject);
  Json subjects = api_.call("get_topic_subjects");
  // Sorted before comparing, so the test sets no order for the subjects returned.
  std::vector<std::string> sorted(subjects.begin(), subjects.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"", "Art", "Law"}));
}

}  // namespace
}  // namespace quillet::api::testing

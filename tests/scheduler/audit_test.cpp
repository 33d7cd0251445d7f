// The schedule audit against a real database.
#include <gtest/gtest.h>

#include "backend/database/database.h"
#include "backend/scheduler/audit.h"
#include "planner_fixtures.h"
#include "storage_fixtures.h"
#include "support/test_support.h"

namespace quillet::scheduler {
namespace {

using quillet::testing::test_store;

using namespace quillet::scheduler::testing;

const char* const DUPLICATE_WHY =
    "Repeating one topic within a single day teaches you almost nothing the first pass did not: the memory has "
    "had no time to fade in between.";

// Gives each finding as kind@day in the order the audit returned them, so comparing the list
// checks the sorting as well as the content.
std::vector<std::string> kinds(const Json& issues) {
  std::vector<std::string> out;
  for (const Json& i : issues) out.push_back(i["kind"].get<std::string>() + "@" + i["when"].get<std::string>());
  return out;
}

// Today is Wed 1 Jan 2025; topic A (Math, priority 3) exists.
class Audit : public quillet::testing::DataTest {
 protected:
  // A member is built before SetUp runs, so the topic is already stored under the fixed date. Day
  // offsets in these tests count from it: ds(1) is Thu 2 Jan and ds(5) is Mon 6 Jan.
  ScopedFixedClock clock{"2025-01-01"};
  void SetUp() override { store_topic("A", "Algebra"); }
};

TEST(AuditTexts, PrettyDaysAndSpans) {
  struct Case {
    std::string a, b, expected;
  } cases[] = {
      {"2025-01-03", "", "Fri 3 Jan"},
      {"2024-02-29", "", "Thu 29 Feb"},
      {"2025-12-21", "", "Sun 21 Dec"},
      {"soon", "", "soon"},
      {"2025-01-03", "2025-01-03", "Fri 3 Jan"},
      {"2025-01-03", "2025-01-05", "Fri 3 Jan \u2013 Sun 5 Jan"},
      {"2025-01-03", "later", "Fri 3 Jan \u2013 later"},
  };
  for (const auto& c : cases) {
    // An empty second field selects the single-day text, otherwise the span is formatted. Text
    // that is not a date passes through unchanged in either position, and a span whose two ends
    // are equal shrinks to one day.
    std::string got = c.b.empty() ? _pretty(std::string_view(c.a)) : _span(c.a, c.b);
    EXPECT_EQ(got, c.expected) << c.a << " " << c.b;
  }
}

TEST(AuditTexts, IssueRecord) {
  // Without an end day the record has no `until` key at all, rather than a null one; comparing the
  // whole object would show an extra key.
  Json plain = _issue("duplicate", "W", "Y", "2025-01-02");
  EXPECT_EQ(plain,
            (Json{{"kind", "duplicate"}, {"what", "W"}, {"why", "Y"}, {"when", "2025-01-02"}, {"text", "W \u2014 Y"}}));
  Json dated = _issue("blocked", "W", "Y", "2025-01-02", "2025-01-31");
  EXPECT_EQ(dated["until"], "2025-01-31");
  // The first free day is the one after `until`, carried over the month end here: 31 January gives
  // 1 February.
  EXPECT_EQ(dated["free_from"], "2025-02-01");
  Json undated = _issue("blocked", "W", "Y", "2025-01-02", "whenever");
  EXPECT_EQ(undated["until"], "whenever");
  // An end that cannot be read as a date is still shown as given, but no following day can be
  // worked out from it, so the key is left out.
  EXPECT_FALSE(undated.contains("free_from"));
}

// A topic exists but has no sessions. The result is an empty array and not null, so callers can
// loop over it directly.
TEST_F(Audit, EmptyPlanHasNoFindings) { EXPECT_EQ(audit_schedule(test_store()), Json::array()); }

TEST_F(Audit, SessionOnADayOffIsBlockedButTodayIsNotAudited) {
  // The trip covers days 0 to 2, so both sessions fall inside it and only the one after today may
  // be reported. Its `free_from` is day 3, the day after the trip and not the day after the
  // session.
  store_special_date(special_record(ds(0), ds(2), "off", 2, nullptr, nullptr, "Trip"));
  store_session("A", "Algebra", ds(0));
  store_session("A", "Algebra", ds(1));
  Json issues = audit_schedule(test_store());
  ASSERT_EQ(issues.size(), 1u) << issues.dump(2);
  const std::string what = "Algebra can't be studied on Thu 2 Jan";
  const std::string why =
      "It is scheduled for Thu 2 Jan, but your day off \u201cTrip\u201d (Wed 1 Jan \u2013 Fri 3 Jan).";
  EXPECT_EQ(issues[0], (Json{{"kind", "blocked"},
                             {"what", what},
                             {"why", why},
                             {"when", ds(1)},
                             {"text", what + " \u2014 " + why},
                             {"until", ds(2)},
                             {"free_from", ds(3)}}));
}

// Each reason is checked twice from the same inputs: once straight from `_why_blocked`, once
// inside the sentence the audit builds around it. When a day off and a restriction both apply,
// their texts are joined, day off first, and the later end counts: day 9 wins over day 2, since
// the topic cannot be studied before both are over.
TEST_F(Audit, ReasonsForABlockedDay) {
  // Priority 4 ranks below a reduced day's limit of 2, so that day is closed to this topic, while
  // a limit of 5 lets it in.
  store_topic("P", "Poetry", "Art", 4);
  struct Case {
    const char* what;
    std::vector<Json> special_dates, restrictions;
    std::string topic_id;
    std::string reason;
    std::optional<std::string> until;
  } cases[] = {
      {"day off and restriction, joined",
       {special_record(ds(1), ds(1), "off", 2, nullptr, nullptr, "Dentist")},
       {restriction_record("subject", ds(1), ds(5), "Math", nullptr, "Break")},
       "A",
       "your day off \u201cDentist\u201d (Thu 2 Jan) and your restriction \u201cBreak\u201d pauses all Math "
       "(Thu 2 Jan \u2013 Mon 6 Jan)",
       ds(5)},
      {"later until of the two",
       {special_record(ds(0), ds(9), "off", 2, nullptr, nullptr, "Away")},
       {restriction_record("topic", ds(1), ds(2), nullptr, "A", "Focus")},
       "A",
       "your day off \u201cAway\u201d (Wed 1 Jan \u2013 Fri 10 Jan) and your restriction \u201cFocus\u201d pauses "
       "this topic (Thu 2 Jan \u2013 Fri 3 Jan)",
       ds(9)},
      {"reduced day below the priority",
       {special_record(ds(1), ds(3), "reduced", 2, nullptr, nullptr, "Exam week")},
       {},
       "P",
       "\u201cExam week\u201d is a reduced day (Thu 2 Jan \u2013 Sat 4 Jan) that only allows priority 2 or higher, "
       "and this topic is priority 4",
       ds(3)},
      {"unnamed entry",
       {special_record(ds(1), ds(1), "off")},
       {},
       "A",
       "your day off \u201can availability entry\u201d (Thu 2 Jan)",
       ds(1)},
      {"entries that do not close add nothing",
       {special_record(ds(1), ds(1), "reduced", 5, nullptr, nullptr, "Light"),
        special_record(ds(1), ds(1), "off", 2, "09:00", "10:00", "Call")},
       {restriction_record("subject", ds(1), ds(1), "Art", nullptr, "Other")},
       "P",
       "your restriction \u201cOther\u201d pauses all Art (Thu 2 Jan)",
       ds(1)},
  };
  for (const auto& c : cases) {
    Json sds = Json::array(), rs = Json::array();
    for (const Json& j : c.special_dates) sds.push_back(j);
    for (const Json& j : c.restrictions) rs.push_back(j);
    PlanTopic t = PlanTopic::from_json(test_store().get_topic(c.topic_id), {});
    BlockedReason why = _why_blocked(ds(1), t, read_special_dates(sds), read_restrictions(rs));
    EXPECT_EQ(why.reason, c.reason) << c.what;
    EXPECT_EQ(why.until, c.until) << c.what;

    // The audit reports the same reason for a session on that day.
    store_session(c.topic_id, t.name, ds(1));
    // The settings are not given, so the stored ones apply. The exams are given as an empty list
    // to keep stored exams out of the result.
    Json issues = audit_schedule(test_store(), {.special_dates = sds, .restrictions = rs, .exams = Json::array()});
    ASSERT_EQ(issues.size(), 1u) << c.what << "\n" << issues.dump(2);
    EXPECT_EQ(issues[0]["why"], "It is scheduled for Thu 2 Jan, but " + c.reason + ".") << c.what;
    // Dereferenced without a check, so every row of the table needs an end day; the case without
    // one is tested after the loop.
    EXPECT_EQ(issues[0]["until"], *c.until) << c.what;
    // Sessions of one case would otherwise pile up on the same day and add blocked or duplicate
    // findings to the next one.
    for (const Json& s : test_store().get_all_sessions()) test_store().delete_session(s["id"]);
  }
  PlanTopic a = PlanTopic::from_json(test_store().get_topic("A"), {});
  // With no entry that closes the day the function still returns a usable sentence, and no end
  // day.
  EXPECT_EQ(_why_blocked(ds(1), a, {}, {}).reason, "that day is not available");
  EXPECT_FALSE(_why_blocked(ds(1), a, {}, {}).until);
}

// Both "manual" and "extra" count as user-placed. A repeated topic is reported when at least one
// of its sessions that day was placed automatically, so of the three days with sessions only day 3
// gives a finding.
TEST_F(Audit, UserPlacedSessionsAreNeverBlockedButCountAsDuplicates) {
  store_special_date(special_record(ds(2), ds(2), "off", 2, nullptr, nullptr, "Off"));
  store_session("A", "Algebra", ds(2), "manual");  // pinned on a day off: not blocked
  store_session("A", "Algebra", ds(3), "manual");
  store_session("A", "Algebra", ds(3), "auto");  // pinned + automatic: duplicate
  store_session("A", "Algebra", ds(4), "manual");
  store_session("A", "Algebra", ds(4), "extra");  // two user-placed: not reported
  Json issues = audit_schedule(test_store());
  ASSERT_EQ(issues.size(), 1u) << issues.dump(2);
  EXPECT_EQ(issues[0]["kind"], "duplicate");
  EXPECT_EQ(issues[0]["what"], "Algebra appears 2 times on Sat 4 Jan");
  EXPECT_EQ(issues[0]["why"], DUPLICATE_WHY);
  EXPECT_EQ(issues[0]["when"], ds(3));
}

TEST_F(Audit, TwoAutomaticSessionsOnABlockedDayGiveOneBlockedAndOneDuplicate) {
  store_special_date(special_record(ds(2), ds(2), "off", 2, nullptr, nullptr, "Off"));
  store_session("A", "Algebra", ds(2));
  // A session with a null type counts as automatic, just like the one above. The two would give
  // identical blocked findings, which are merged into one, while the pair still counts as a
  // duplicate.
  store_session("A", "Algebra", ds(2), nullptr);
  Json issues = audit_schedule(test_store());
  EXPECT_EQ(kinds(issues), (std::vector<std::string>{"blocked@" + ds(2), "duplicate@" + ds(2)}));
}

TEST_F(Audit, SessionsOfADeletedTopic) {
  store_session("gone", "Geometry", ds(1));
  store_session("gone", "Geometry", ds(2), "manual");  // user-placed orphans are left alone
  store_session("gone", "Geometry", ds(3));
  store_session("gone", "Geometry", ds(3));
  Json issues = audit_schedule(test_store());
  // The two orphans of day 3 say the same and are reported once.
  EXPECT_EQ(kinds(issues), (std::vector<std::string>{"orphan@" + ds(1), "duplicate@" + ds(3), "orphan@" + ds(3)}));
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0]["what"], "A session for \u201cGeometry\u201d is left on Thu 2 Jan");
  EXPECT_EQ(issues[0]["why"],
            "Its topic no longer exists \u2014 it was deleted after this session was planned. Refreshing removes it.");
  EXPECT_FALSE(issues[0].contains("until"));
  // The duplicate text says "topic" where a stored topic's name would stand, whereas the orphan
  // text takes the name kept in the session itself.
  EXPECT_EQ(issues[1]["what"], "topic appears 2 times on Sat 4 Jan");
}

// The sessions are pinned, belong to different topics and last 10 minutes, so blocked, duplicate
// and over_budget findings stay away and the count alone decides. A reduced day allows half the
// setting: 6 gives 3, so 4 sessions are reported and 3 are not. A setting of 1 stays at 1, and the
// text then drops the remark about halving. A day off is measured against the full 6.
TEST_F(Audit, DaysOverTheirCap) {
  struct Case {
    const char* what;
    int max_cap;
    const char* type;  // of the special date on the day, or nullptr
    int sessions;
    std::optional<std::string> why;  // nullopt: no over_cap finding
  } cases[] = {
      {"reduced day at 4 of 3", 6, "reduced", 4,
       "Your limit is 3 a day (halved because that is a reduced day). Raise it in Settings \u2192 Study, or move "
       "something."},
      {"reduced day at 3 of 3", 6, "reduced", 3, std::nullopt},
      {"reduced day with cap 1", 1, "reduced", 2,
       "Your limit is 1 a day. Raise it in Settings \u2192 Study, or move something."},
      {"day off measured against the max cap", 6, "off", 7,
       "Your limit is 6 a day. Raise it in Settings \u2192 Study, or move something."},
      {"day off within the max cap", 6, "off", 6, std::nullopt},
      {"free day", 2, nullptr, 3, "Your limit is 2 a day. Raise it in Settings \u2192 Study, or move something."},
  };
  for (const auto& c : cases) {
    Json settings = test_store().get_settings();
    settings["max_sessions_per_day"] = c.max_cap;
    Json sds = Json::array();
    if (c.type) sds.push_back(special_record(ds(5), ds(5), c.type, 2));
    for (int i = 0; i < c.sessions; ++i) {
      std::string id = "cap" + std::to_string(i);
      // Sessions are deleted after each case but topics stay, so a later case reuses those that an
      // earlier one stored.
      if (!test_store().get_topic(id).is_object()) store_topic(id, "Cap " + std::to_string(i), "Math", 1);
      store_session(id, "Cap " + std::to_string(i), ds(5), "manual", 10);
    }
    Json issues = audit_schedule(
        test_store(),
        {.settings = settings, .special_dates = sds, .restrictions = Json::array(), .exams = Json::array()});
    if (!c.why) {
      EXPECT_EQ(issues, Json::array()) << c.what;
    } else {
      ASSERT_EQ(issues.size(), 1u) << c.what << "\n" << issues.dump(2);
      EXPECT_EQ(issues[0]["kind"], "over_cap") << c.what;
      EXPECT_EQ(issues[0]["what"], "Mon 6 Jan holds " + std::to_string(c.sessions) + " sessions") << c.what;
      EXPECT_EQ(issues[0]["why"], *c.why) << c.what;
    }
    for (const Json& s : test_store().get_all_sessions()) test_store().delete_session(s["id"]);
  }
}

// A day is reported when it has more than one session and runs past one and a half goals: for a
// goal of 120 the line is 180, so 100 + 100 is reported and 90 + 90 is not. A coming exam excuses
// a long day if it is at most 14 days off. Seen from day 5, an exam on day 10 is 5 days off and
// counts; one on day 5 is 0 days off and one on day 20 is 15, so neither does.
TEST_F(Audit, DaysFarOverTheMinutesBudget) {
  store_topic("B", "Biology");
  struct Case {
    const char* what;
    std::vector<int> durations;  // sessions on day 5, alternating topics A and B
    std::optional<int> exam_offset;
    Json goal;
    bool reported;
  } cases[] = {
      {"two of 100 minutes", {100, 100}, std::nullopt, 120, true},
      {"exactly one and a half goals", {90, 90}, std::nullopt, 120, false},
      {"one session of 200 minutes", {200}, std::nullopt, 120, false},
      {"within 14 days before an exam", {100, 100}, 10, 120, false},
      {"exam day itself is not a crunch day", {100, 100}, 5, 120, true},
      {"exam more than 14 days later", {100, 100}, 20, 120, true},
      {"past exam adds nothing", {100, 100}, -1, 120, true},
      {"goal 0 counts as 1", {1, 1}, std::nullopt, 0, true},
  };
  for (const auto& c : cases) {
    // A copy is changed and passed in; the stored settings stay as they are, so one case cannot
    // affect the next.
    Json settings = test_store().get_settings();
    settings["daily_goal_minutes"] = c.goal;
    Json exams = Json::array();
    if (c.exam_offset) exams.push_back(exam_record(ds(*c.exam_offset), "Math"));
    // Switching between two topics keeps the pair from being reported as a duplicate as well.
    for (std::size_t i = 0; i < c.durations.size(); ++i)
      store_session(i % 2 ? "B" : "A", "x", ds(5), "auto", c.durations[i]);
    Json issues = audit_schedule(
        test_store(),
        {.settings = settings, .special_dates = Json::array(), .restrictions = Json::array(), .exams = exams});
    if (!c.reported) {
      EXPECT_EQ(issues, Json::array()) << c.what;
    } else {
      ASSERT_EQ(issues.size(), 1u) << c.what << "\n" << issues.dump(2);
      int total = 0;
      for (int d : c.durations) total += d;
      // Applies the same lower bound as the audit, so a goal of 0 appears as 1 in the expected
      // text, and 1 + 1 minutes exceed 1.5.
      int goal = std::max(1, c.goal.get<int>());
      EXPECT_EQ(issues[0]["kind"], "over_budget");
      EXPECT_EQ(issues[0]["what"], "Mon 6 Jan runs to " + std::to_string(total) + " minutes") << c.what;
      EXPECT_EQ(issues[0]["why"], "That is well past your " + std::to_string(goal) +
                                      "-minute daily goal. Days this long tend to get abandoned, which costs more "
                                      "than moving a session would.")
          << c.what;
    }
    for (const Json& s : test_store().get_all_sessions()) test_store().delete_session(s["id"]);
  }
}

TEST_F(Audit, FindingsComeByDayThenKind) {
  for (int i = 0; i < 5; ++i) store_topic("P" + std::to_string(i), "Pinned " + std::to_string(i));
  store_special_date(special_record(ds(2), ds(2), "off", 2, nullptr, nullptr, "Off"));
  // Day 2 (closed): blocked + duplicate of A, an orphan, and enough pinned load for cap and budget.
  store_session("A", "Algebra", ds(2));
  store_session("A", "Algebra", ds(2));
  store_session("gone", "Geometry", ds(2));
  // With these, day 2 holds eight sessions, and the pinned ones alone bring 300 minutes. Being
  // pinned, they add no blocked findings of their own.
  for (int i = 0; i < 5; ++i) store_session("P" + std::to_string(i), "Pinned", ds(2), "manual", 60);
  // Day 1, found later in the passes: a duplicate.
  store_session("A", "Algebra", ds(1), "manual");
  store_session("A", "Algebra", ds(1));
  // Completed, missed and past sessions are not audited.
  store_session("A", "Algebra", ds(3), "auto", 25, "completed");
  store_session("A", "Algebra", ds(3), "auto", 25, "completed");
  store_session("gone", "Geometry", ds(-2));
  Json issues = audit_schedule(test_store());
  // Days come first, and within a day the kinds are in alphabetical order, whichever check found
  // them.
  EXPECT_EQ(kinds(issues), (std::vector<std::string>{"duplicate@" + ds(1), "blocked@" + ds(2), "duplicate@" + ds(2),
                                                     "orphan@" + ds(2), "over_budget@" + ds(2), "over_cap@" + ds(2)}));
}

TEST_F(Audit, GivenInputsReplaceStoredOnes) {
  store_special_date(special_record(ds(1), ds(1), "off"));
  store_session("A", "Algebra", ds(1));
  EXPECT_EQ(audit_schedule(test_store()).size(), 1u);
  // An empty list given by the caller means "no special dates" and hides the stored day off; only
  // inputs left out are read from the store.
  EXPECT_EQ(audit_schedule(test_store(), {.special_dates = Json::array()}).size(), 0u);
}

}  // namespace
}  // namespace quillet::scheduler

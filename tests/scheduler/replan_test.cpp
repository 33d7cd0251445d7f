// Rebuilds of the plan, skip replacements and missed sessions, on a real database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/snapshot.h"
#include "common/dates.h"
#include "common/uuid.h"
#include "support/records.h"
#include "support/test_support.h"

namespace quillet::scheduler {
namespace {

using quillet::testing::test_store;

namespace db = quillet::database;

constexpr const char* TODAY = "2026-03-02";

std::string day(int offset) { return format_date(add_days(*parse_date(TODAY), offset)); }

class ReplanTest : public quillet::testing::DataTest {
 protected:
  ScopedFixedClock clock_{TODAY};

  std::string add_topic(const std::string& name, Json extra = Json::object(), int priority = 3,
                        const std::string& subject = "Math") {
    return quillet::testing::store_topic(name, extra, priority, subject);
  }
  // A reviewed topic: stability S, difficulty 5, last review `ago` days before today.
  std::string add_reviewed(const std::string& name, double stability, int ago, int priority = 3) {
    return add_topic(
        name, {{"stability", stability}, {"difficulty", 5.0}, {"repetitions", 2}, {"last_review_date", day(-ago)}},
        priority);
  }
  std::string add_session(const std::string& topic_id, const std::string& date, Json reason = "auto",
                          const std::string& status = "scheduled", int duration = 25) {
    Json s = quillet::testing::session_record(new_uuid4(), topic_id, date, std::move(reason), status);
    s["is_rescheduled"] = 0;
    s["scheduled_duration"] = duration;
    test_store().add_session(s);
    return s["id"];
  }
  // Scheduled dates of a topic's sessions with the given reason, ascending.
  std::vector<std::string> dates(const std::string& topic_id, const char* reason = "auto") {
    std::vector<std::string> out;
    for (const Json& s : test_store().get_all_sessions())
      if (s["topic_id"] == topic_id && s["status"] == "scheduled" && s["reschedule_reason"] == reason)
        out.push_back(s["scheduled_date"]);
    return out;
  }
  std::map<std::string, std::string> plan_by_id() {
    std::map<std::string, std::string> out;
    for (const Json& s : test_store().get_all_sessions()) out[s["id"]] = s["scheduled_date"];
    return out;
  }
};

TEST_F(ReplanTest, NewTopicGetsSessionOneTomorrowAndSessionTwoFourDaysLater) {
  std::string t = add_topic("Algebra");
  EXPECT_TRUE(recalculate_schedule(test_store()));
  EXPECT_EQ(dates(t), (std::vector<std::string>{day(1), day(5)}));
  Json s = test_store().get_all_sessions()[0];
  EXPECT_EQ(s["status"], "scheduled");
  EXPECT_EQ(s["is_rescheduled"], 0);
  EXPECT_EQ(s["original_date"], s["scheduled_date"]);
  EXPECT_EQ(s["scheduled_duration"], 25);
}

TEST_F(ReplanTest, OverdueTopicsLandTomorrowLargestDeficitFirst) {
  test_store().update_settings({{"max_sessions_per_day", 1}});
  std::string mild = add_reviewed("Mild", 10, 12);  // a little overdue
  std::string deep = add_reviewed("Deep", 10, 60);  // weeks overdue
  recalculate_schedule(test_store());
  // Only one session fits tomorrow: the larger deficit takes it.
  EXPECT_EQ(dates(deep).front(), day(1));
  EXPECT_NE(dates(mild).front(), day(1));
}

TEST_F(ReplanTest, PinnedSessionStandsForSessionOneExtraDoesNot) {
  std::string pinned = add_topic("Pinned");
  add_session(pinned, day(20), "manual");
  std::string extra = add_topic("Extra");
  add_session(extra, day(1), "extra");
  recalculate_schedule(test_store());
  // The pin is the next review: no automatic one before it; Session 2 comes after it.
  std::vector<std::string> auto_pinned = dates(pinned);
  ASSERT_EQ(auto_pinned.size(), 1u);
  EXPECT_GT(auto_pinned[0], day(20));
  EXPECT_EQ(dates(pinned, "manual"), (std::vector<std::string>{day(20)}));
  // The extra session stays and the topic still gets both of its own.
  EXPECT_EQ(dates(extra, "extra"), (std::vector<std::string>{day(1)}));
  EXPECT_EQ(dates(extra).size(), 2u);
}

TEST_F(ReplanTest, CommittedAndTodaySessionsSurviveOrphansGo) {
  std::string t = add_topic("Kept");
  std::string today_auto = add_session(t, day(0));
  std::string skip_fwd = add_session(t, day(3), "skipped");
  std::string old = add_session(t, day(-2));
  std::string orphan = add_session("t-gone", day(4));
  std::string orphan_done = add_session("t-gone", day(4), "auto", "completed");
  recalculate_schedule(test_store());
  auto plan = plan_by_id();
  EXPECT_EQ(plan.count(today_auto), 1u);
  EXPECT_EQ(plan.count(skip_fwd), 1u);
  EXPECT_EQ(plan.count(old), 1u);  // past: left to the missed-session check
  EXPECT_EQ(plan.count(orphan), 0u);
  EXPECT_EQ(plan.count(orphan_done), 1u);  // only scheduled sessions are touched
  // Today's session anchors the topic: no new Session 1, only a Session 2 after today.
  std::vector<std::string> future;
  for (const std::string& d : dates(t))
    if (d > day(0)) future.push_back(d);
  EXPECT_EQ(future, (std::vector<std::string>{day(4)}));
}

TEST_F(ReplanTest, SessionsOnANewlyBlockedDayAreRemovedButPinsStay) {
  std::string t = add_topic("Blocked");
  std::string today_auto = add_session(t, day(0));
  std::string pin = add_session(t, day(0), "manual");
  test_store().add_special_date({{"id", "off"},
                                 {"name", "Trip"},
                                 {"start_date", day(0)},
                                 {"end_date", day(2)},
                                 {"date_type", "off"},
                                 {"max_priority", 2},
                                 {"start_time", nullptr},
                                 {"end_time", nullptr},
                                 {"created_at", "x"}});
  recalculate_schedule(test_store());
  auto plan = plan_by_id();
  EXPECT_EQ(plan.count(today_auto), 0u);
  EXPECT_EQ(plan.count(pin), 1u);
  for (const std::string& d : dates(t)) EXPECT_GT(d, day(2));
}

TEST_F(ReplanTest, CompletedSessionAheadMakesThatDayUsedForSessionOne) {
  std::string t = add_topic("Ahead");
  add_session(t, day(1), "auto", "completed");
  recalculate_schedule(test_store());
  std::vector<std::string> planned = dates(t);
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_EQ(planned[0], day(2));
}

TEST_F(ReplanTest, ExamDeadlinePullsReviewsBeforeTheExam) {
  std::string t = add_reviewed("Calculus", 30, 1);  // due about a month out
  test_store().add_exam({{"id", "e"},
                         {"name", "Final"},
                         {"subject", "Math"},
                         {"exam_date", day(5)},
                         {"importance", 2},
                         {"topic_ids", Json::array()},
                         {"notes", ""},
                         {"created_at", "x"}});
  recalculate_schedule(test_store());
  std::vector<std::string> planned = dates(t);
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_LE(planned[0], day(4));  // on or before the day before the exam
  // A second pass before the exam when there is room, otherwise after it.
  if (planned[0] < day(4)) {
    EXPECT_LE(planned[1], day(4));
  } else {
    EXPECT_GT(planned[1], day(5));
  }
}

TEST_F(ReplanTest, ExamTomorrowLeavesEveryHorizonDayOpenAndSessionTwoAfterIt) {
  std::string t = add_topic("Cram");
  test_store().add_exam({{"id", "e"},
                         {"name", "Quiz"},
                         {"subject", "Math"},
                         {"exam_date", day(1)},
                         {"importance", 3},
                         {"topic_ids", Json::array()},
                         {"notes", ""},
                         {"created_at", "x"}});
  recalculate_schedule(test_store());
  std::vector<std::string> planned = dates(t);
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_EQ(planned[0], day(1));
  EXPECT_GT(planned[1], day(1));
}

TEST_F(ReplanTest, SingleTopicModeMovesNothingElse) {
  std::string a = add_topic("A");
  std::string b = add_topic("B");
  recalculate_schedule(test_store());
  auto before = plan_by_id();
  std::vector<std::string> b_before = dates(b);
  test_store().update_topic(
      a, {{"stability", 20.0}, {"difficulty", 5.0}, {"repetitions", 1}, {"last_review_date", day(0)}});
  EXPECT_TRUE(recalculate_schedule(test_store(), {.only_topic = a}));
  EXPECT_EQ(dates(b), b_before);
  for (const Json& s : test_store().get_all_sessions())
    if (s["topic_id"] == b) {
      EXPECT_EQ(before.at(s["id"]), s["scheduled_date"]);
    }
  EXPECT_GT(dates(a).front(), day(10));
  // An unknown topic changes nothing, orphans included.
  std::string orphan = add_session("t-gone", day(3));
  EXPECT_FALSE(recalculate_schedule(test_store(), {.only_topic = "none"}));
  EXPECT_EQ(plan_by_id().count(orphan), 1u);
}

TEST_F(ReplanTest, RebuildWithoutChangesKeepsEveryDay) {
  for (int i = 0; i < 30; ++i) add_reviewed("R" + std::to_string(i), 3 + i % 11, i % 9, 1 + i % 5);
  for (int i = 0; i < 10; ++i) add_topic("N" + std::to_string(i));
  recalculate_schedule(test_store());
  auto days_of = [&] {
    std::multiset<std::pair<std::string, std::string>> out;
    for (const Json& s : test_store().get_all_sessions()) out.emplace(s["topic_id"], s["scheduled_date"]);
    return out;
  };
  auto first = days_of();
  recalculate_schedule(test_store());
  EXPECT_EQ(days_of(), first);
}

TEST_F(ReplanTest, TwoRebuildsAtOnceLeaveOnePlan) {
  for (int i = 0; i < 40; ++i) add_topic("C" + std::to_string(i));
  std::thread other([] {
    recalculate_schedule(test_store());
    test_store().close_thread_connection();
  });
  recalculate_schedule(test_store());
  other.join();
  std::map<std::string, int> per_topic;
  for (const Json& s : test_store().get_all_sessions()) per_topic[s["topic_id"]] += 1;
  EXPECT_EQ(per_topic.size(), 40u);
  for (const auto& [topic, n] : per_topic) EXPECT_EQ(n, 2) << topic;
}

TEST_F(ReplanTest, DailyLoadStaysUnderTheCap) {
  for (int i = 0; i < 60; ++i) add_topic("L" + std::to_string(i));
  recalculate_schedule(test_store());
  std::map<std::string, int> per_day;
  for (const Json& s : test_store().get_all_sessions()) per_day[s["scheduled_date"]] += 1;
  for (const auto& [d, n] : per_day) EXPECT_LE(n, 6) << d;
}

// --- skips and missed sessions ---------------------------------------------------------

TEST_F(ReplanTest, SkipReplacementGoesToTheNextOpenDay) {
  std::string t = add_topic("Skip");
  test_store().update_settings({{"max_sessions_per_day", 2}});
  Json topic = test_store().get_topic(t);
  EXPECT_EQ(reschedule_one(test_store(), topic, day(0)), day(1));
  add_session("t-x", day(1));  // tomorrow now full (two sessions)
  EXPECT_EQ(reschedule_one(test_store(), topic, day(0)), day(2));
  EXPECT_EQ(reschedule_one(test_store(), topic, day(-5)), day(2));  // never before tomorrow; tomorrow is full
  Json replacement;
  for (const Json& s : test_store().get_all_sessions())
    if (s["reschedule_reason"] == "skipped") replacement = s;
  EXPECT_EQ(replacement["is_rescheduled"], 1);
  EXPECT_EQ(replacement["status"], "scheduled");
}

TEST_F(ReplanTest, MissedSessionsGetOneCatchUpEachWithinThirtyDays) {
  std::string a = add_reviewed("A", 10, 40);
  std::string b = add_topic("B");
  std::string c = add_reviewed("C", 10, 40);
  add_session(a, day(-31));  // too old: marked, never caught up
  add_session(b, day(-30));  // exactly 30 days: caught up
  add_session(b, day(-3));   // second miss of B: next run
  add_session(c, day(0));    // C has a session today
  add_session(c, day(-2));
  Json result = process_missed_sessions(test_store());
  ASSERT_EQ(result["missed"].size(), 3u);
  ASSERT_EQ(result["rescued"].size(), 1u);
  EXPECT_EQ(result["rescued"][0], (Json{{"topic_name", "B"}, {"from", day(-30)}, {"to", day(0)}}));
  int missed = 0;
  for (const Json& s : test_store().get_all_sessions()) missed += s["status"] == "missed";
  EXPECT_EQ(missed, 5 - 1);  // every passed session is marked, today's stays
  // The catch-up survives the rebuild that follows and anchors B.
  EXPECT_EQ(dates(b, "missed"), (std::vector<std::string>{day(0)}));
  EXPECT_EQ(dates(b).size(), 1u);  // the catch-up stands for Session 1: only Session 2 is planned
  Json again = process_missed_sessions(test_store());
  ASSERT_EQ(again["rescued"].size(), 0u);  // B busy today now; C still busy
}

TEST_F(ReplanTest, CatchUpRespectsOneAndAHalfTimesTheGoal) {
  std::string t = add_topic("Late");
  add_session("t-other", day(0), "extra", "scheduled", 160);
  add_session(t, day(-1));
  Json result = process_missed_sessions(test_store());
  ASSERT_EQ(result["rescued"].size(), 1u);
  EXPECT_EQ(result["rescued"][0]["to"], day(1));  // 160 + 25 > 180
}

TEST_F(ReplanTest, NothingMissedLatelyMeansNoRebuild) {
  std::string t = add_topic("Old");
  add_session(t, day(-40));
  Json result = process_missed_sessions(test_store());
  EXPECT_TRUE(result["missed"].empty());
  EXPECT_TRUE(result["rescued"].empty());
  EXPECT_TRUE(dates(t).empty());  // no rebuild placed anything
  EXPECT_EQ(test_store().get_all_sessions()[0]["status"], "missed");
}

// --- the missed-session check's skipped rebuild -----------------------------------------

namespace skip {

// The sessions as the plan shows them: every column but the random id and the creation time.
std::multiset<std::string> plan_rows() {
  std::multiset<std::string> out;
  for (Json s : test_store().get_all_sessions()) {
    s.erase("id");
    s.erase("created_at");
    out.insert(s.dump());
  }
  return out;
}

std::set<std::string> session_ids() {
  std::set<std::string> out;
  for (const Json& s : test_store().get_all_sessions()) out.insert(s["id"]);
  return out;
}

// What another program does to the file with the SQLite library alone.
void raw_sql(const std::filesystem::path& file, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

// A study as the start-up check leaves it: reviewed and new topics under a tight cap, an exam,
// a reduced week and a restriction, and a topic whose miss of two days ago finds no catch-up
// (it has a session today), so every later check considers that miss again.
void make_study() {
  test_store().update_settings({{"max_sessions_per_day", 4}, {"daily_goal_minutes", 90}});
  for (int i = 0; i < 30; ++i)
    quillet::testing::store_topic("R" + std::to_string(i),
                                  {{"stability", 3.0 + i % 11},
                                   {"difficulty", 4.0 + i % 4},
                                   {"repetitions", 2},
                                   {"last_review_date", day(-(i % 9))}},
                                  1 + i % 5, i % 3 == 0 ? "Physics" : "Math");
  for (int i = 0; i < 10; ++i) quillet::testing::store_topic("N" + std::to_string(i));
  const std::string busy = quillet::testing::store_topic("Busy");
  for (const auto& [date, id] : {std::pair{day(0), "busy-today"}, std::pair{day(-2), "busy-missed"}})
    test_store().add_session(quillet::testing::session_record(id, busy, date));
  test_store().add_exam({{"id", "e"},
                         {"name", "Mechanics"},
                         {"subject", "Physics"},
                         {"exam_date", day(9)},
                         {"importance", 3},
                         {"topic_ids", Json::array()},
                         {"notes", ""},
                         {"created_at", "x"}});
  test_store().add_special_date({{"id", "sd"},
                                 {"name", "Visit"},
                                 {"start_date", day(4)},
                                 {"end_date", day(6)},
                                 {"date_type", "reduced"},
                                 {"max_priority", 2},
                                 {"start_time", nullptr},
                                 {"end_time", nullptr},
                                 {"created_at", "x"}});
  test_store().add_study_restriction({{"id", "r"},
                                      {"name", "No maths"},
                                      {"scope", "subject"},
                                      {"subject", "Math"},
                                      {"topic_id", nullptr},
                                      {"topic_name", nullptr},
                                      {"start_date", day(2)},
                                      {"end_date", day(2)},
                                      {"created_at", "x"}});
}

struct Case {
  const char* what;
  // Runs between the start-up checks (clock at TODAY) and the next check; answers that check's day.
  std::function<std::string(const std::filesystem::path& file)> change;
  bool skips;           // whether the next check keeps the plan without a rebuild
  bool settled = true;  // whether the start-up checks ran until a rebuild put every session back
};

std::string first_planned() {
  for (const Json& s : test_store().get_all_sessions())
    if (s["status"] == "scheduled" && s["scheduled_date"] > day(0)) return s["id"];
  return "";
}

const Case CASES[] = {
    {"nothing changed", [](const auto&) { return day(0); }, true},
    // The first rebuild moves sessions that a second rebuild moves again (the optimizer's
    // preference for the previous days changes its choices), so its result is no fixed point.
    {"nothing changed after one rebuild of new data", [](const auto&) { return day(0); }, false, false},
    {"a write that changed no row",
     [](const auto&) {
       test_store().delete_session("no-such-session");
       test_store().update_topic("t-none", {{"priority", 1}});
       return day(0);
     },
     true},
    {"a full rebuild after a change that moves nothing",
     [](const auto&) {
       test_store().update_settings({{"user_name", "Ada"}});
       recalculate_schedule(test_store());
       return day(0);
     },
     true},
    {"a full rebuild after a change that moves sessions",
     [](const auto&) {
       test_store().update_settings({{"daily_goal_minutes", 60}});
       recalculate_schedule(test_store());
       return day(0);
     },
     false},
    {"the next day", [](const auto&) { return day(1); }, false},
    {"a setting changed",
     [](const auto&) {
       test_store().update_settings({{"max_sessions_per_day", 3}});
       return day(0);
     },
     false},
    {"a session's time set, no rebuild",
     [](const auto&) {
       test_store().update_session(first_planned(), {{"scheduled_time", "18:00"}});
       return day(0);
     },
     false},
    {"a session deleted",
     [](const auto&) {
       test_store().delete_session(first_planned());
       return day(0);
     },
     false},
    {"a topic changed and replanned alone",
     [](const auto&) {
       test_store().update_topic("t-R4", {{"stability", 40.0}, {"last_review_date", day(0)}});
       recalculate_schedule(test_store(), {.only_topic = "t-R4"});
       return day(0);
     },
     false},
    {"an exam added",
     [](const auto&) {
       test_store().add_exam({{"id", "e2"},
                              {"name", "Algebra"},
                              {"subject", "Math"},
                              {"exam_date", day(3)},
                              {"importance", 2},
                              {"topic_ids", Json::array()},
                              {"notes", ""},
                              {"created_at", "x"}});
       return day(0);
     },
     false},
    {"a change undone by a rolled-back savepoint, then another kept",
     [](const auto&) {
       db::WriteTransaction outer(test_store());
       test_store().update_topic("t-R1", {{"priority", 5}});
       {
         db::WriteTransaction inner(test_store());
         test_store().update_topic("t-R2", {{"priority", 5}});
       }
       outer.commit();
       return day(0);
     },
     false},
    {"a change from another thread's connection",
     [](const auto&) {
       std::thread other([] {
         test_store().update_topic("t-N3", {{"priority", 1}});
         test_store().close_thread_connection();
       });
       other.join();
       return day(0);
     },
     false},
    {"a topic changed by another program",
     [](const std::filesystem::path& file) {
       raw_sql(file, "UPDATE topics SET priority = 1 WHERE id = 't-R7'");
       return day(0);
     },
     false},
    {"the marker of another build",
     [](const std::filesystem::path& file) {
       raw_sql(file, "UPDATE plan_marker SET build = 'another'");
       return day(0);
     },
     false},
};

}  // namespace skip

// The check skips its rebuild only where the rebuild would change nothing: after each change,
// the check with the skip allowed and the check with the rebuild forced (the marker removed
// first) leave the same sessions, and the skip happens in the cases that allow it.
TEST(MissedCheckSkip, SkippedAndForcedRebuildsLeaveTheSamePlan) {
  for (const skip::Case& c : skip::CASES) {
    std::multiset<std::string> plans[2];
    Json answers[2];
    for (int forced = 0; forced < 2; ++forced) {
      quillet::testing::TempDataDir dir;
      std::string check_day;
      {
        ScopedFixedClock clock(TODAY);
        skip::make_study();
        Json first = process_missed_sessions(test_store());
        ASSERT_EQ(first["missed"].size(), 1u) << c.what;
        ASSERT_TRUE(first["rescued"].empty()) << c.what;
        const auto settled = [] { return test_store().plan_rebuilt_for(day(0), version::APP_VERSION); };
        ASSERT_FALSE(settled()) << c.what;
        for (int start = 0; c.settled && start < 3 && !settled(); ++start) process_missed_sessions(test_store());
        ASSERT_EQ(settled(), c.settled) << c.what;
        check_day = c.change(dir.db_path());
      }
      ScopedFixedClock clock(check_day);
      if (forced) skip::raw_sql(dir.db_path(), "DELETE FROM plan_marker");
      const std::set<std::string> ids_before = skip::session_ids();
      const std::multiset<std::string> plan_before = skip::plan_rows();
      const Json answer = process_missed_sessions(test_store());
      answers[forced] = {answer["missed"].size(), answer["rescued"]};
      plans[forced] = skip::plan_rows();
      // The skip keeps every row; a rebuild keeps them too where it would store them as they are.
      const bool kept = skip::session_ids() == ids_before;
      EXPECT_TRUE(kept || forced || !c.skips) << c.what;
      EXPECT_TRUE(!kept || plans[forced] == plan_before) << c.what << (forced ? " (forced)" : "");
      test_store().close_thread_connection();
    }
    EXPECT_EQ(answers[0], answers[1]) << c.what;
    std::vector<std::string> only_skipped, only_forced;
    std::set_difference(plans[0].begin(), plans[0].end(), plans[1].begin(), plans[1].end(),
                        std::back_inserter(only_skipped));
    std::set_difference(plans[1].begin(), plans[1].end(), plans[0].begin(), plans[0].end(),
                        std::back_inserter(only_forced));
    EXPECT_TRUE(only_skipped.empty() && only_forced.empty())
        << c.what << ": " << only_skipped.size() << " session(s) only after the skip, " << only_forced.size()
        << " only after the forced rebuild; first: " << (only_skipped.empty() ? "" : only_skipped[0]) << " / "
        << (only_forced.empty() ? "" : only_forced[0]);
  }
}

// The missed-session check hands its rebuild the topics and sessions it read: planning from that
// reading leaves the plan a rebuild reading the file itself leaves, and a reading of another day
// is not used.
TEST(RebuildFromReading, PlansAsARebuildThatReadsTheFile) {
  const struct Case {
    const char* what;
    bool catch_up_after;      // a session is stored after the reading, so only the topics are handed over
    std::string rebuild_day;  // the clock when the rebuild runs
  } cases[] = {
      {"topics and sessions handed over", false, day(0)},
      {"topics only, a catch-up stored after the reading", true, day(0)},
      {"the day turns between the reading and the rebuild", false, day(1)},
  };
  for (const Case& c : cases) {
    std::multiset<std::string> plans[2];
    for (int handed = 0; handed < 2; ++handed) {
      quillet::testing::TempDataDir dir;
      std::optional<ScopedFixedClock> clock;
      clock.emplace(TODAY);
      skip::make_study();
      db::WriteTransaction tx(test_store());
      test_store().mark_missed_before(day(0));
      const Json settings = test_store().get_settings();
      PlanReading reading{*parse_date(day(0)),
                          read_topics(test_store().get_all_topics(), PlanSettings::from_json(settings)),
                          read_sessions(test_store(), *parse_date(day(0)))};
      if (c.catch_up_after) {
        test_store().add_session(quillet::testing::session_record("catch-up", "t-R3", day(1), "missed"));
        reading.sessions.reset();
      }
      clock.reset();
      clock.emplace(c.rebuild_day);
      if (handed)
        recalculate_schedule_from(test_store(), {.settings = settings}, std::move(reading));
      else
        recalculate_schedule(test_store(), {.records = {.settings = settings}});
      tx.commit();
      plans[handed] = skip::plan_rows();
      test_store().close_thread_connection();
    }
    EXPECT_FALSE(plans[0].empty()) << c.what;
    EXPECT_TRUE(plans[0] == plans[1]) << c.what;
  }
}

}  // namespace
}  // namespace quillet::scheduler

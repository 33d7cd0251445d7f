// get_stats: streak, today's progress and consolidated topics.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using StatsTest = StudyTest;

// A topic that was never reviewed counts in total_topics only, while the one with stability 200 is
// also mastered. With nothing scheduled today, today_all_done is false: an empty day is not a
// finished one.
TEST_F(StatsTest, NoSessionsAtAll) {
  add_topic("fresh");
  add_reviewed("solid", 200.0, 10);
  Json r = api_.call("get_stats");
  EXPECT_EQ(r, (Json{{"streak", 0},
                     {"today_all_done", false},
                     {"total_completed", 0},
                     {"today_completed", 0},
                     {"today_scheduled", 0},
                     {"total_topics", 2},
                     {"mastered_topics", 1}}));
  // The order of the members is part of the contract, so it is collected and compared on its own.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"streak", "today_all_done", "total_completed", "today_completed",
                                            "today_scheduled", "total_topics", "mastered_topics"}));
}

TEST_F(StatsTest, TodaysCounts) {
  const std::string t = add_topic("t");
  // Today's only session was missed: nothing counts today.
  add_session(t, day(0), "auto", "missed");
  // A missed session is left out of today_scheduled, which makes the day count as empty.
  Json r = api_.call("get_stats");
  EXPECT_EQ(r["today_scheduled"], 0);
  EXPECT_EQ(r["today_all_done"], false);

  // Two completed today and one skipped: the skip keeps the day open.
  const std::string a = add_session(t, day(0));
  const std::string b = add_session(t, day(0), "extra");
  add_session(t, day(0), "auto", "skipped");
  test_store().update_session(a, {{"status", "completed"}, {"completed_date", std::string(TODAY) + "T08:00:00"}});
  // The fraction of a second must not keep this completion from being recognised as today's.
  test_store().update_session(b, {{"status", "completed"}, {"completed_date", std::string(TODAY) + "T08:30:00.5"}});
  r = api_.call("get_stats");
  // The two completed sessions and the skipped one make 3, the missed one is left out. The "extra"
  // session counts like the "auto" ones.
  EXPECT_EQ(r["today_scheduled"], 3);
  EXPECT_EQ(r["today_completed"], 2);
  EXPECT_EQ(r["total_completed"], 2);
  EXPECT_EQ(r["today_all_done"], false);

  // Completing yesterday's session today counts as today's work, not as today's plan.
  const std::string late = add_session(t, day(-1));
  // The completion gets the fixed today as its date while the session stays scheduled for
  // yesterday. today_completed goes by the first date and rises to 3, today_scheduled goes by the
  // second and stays at 3.
  call("complete_session", late, 8);
  r = api_.call("get_stats");
  EXPECT_EQ(r["today_completed"], 3);
  EXPECT_EQ(r["total_completed"], 3);
  EXPECT_EQ(r["today_scheduled"], 3);
}

TEST_F(StatsTest, AllDoneAndTheStreak) {
  const std::string t = add_topic("t");
  for (int ago = 1; ago <= 3; ++ago) {
    std::string id = add_session(t, day(-ago));
    // Written to the store directly, because complete_session would date the completion today and
    // no past streak could be built.
    test_store().update_session(id, {{"status", "completed"}, {"completed_date", day(-ago) + "T20:00:00"}});
  }
  // Lies on a day that also has a completed session, so it must not break the streak: days -1, -2
  // and -3 still give 3.
  add_session(t, day(-2), "auto", "missed");
  const std::string today = add_session(t, day(0));
  Json r = api_.call("get_stats");
  EXPECT_EQ(r["streak"], 3);
  EXPECT_EQ(r["today_all_done"], false);
  EXPECT_EQ(r["total_completed"], 3);
  EXPECT_EQ(r["today_completed"], 0);
  call("complete_session", today, 9);
  r = api_.call("get_stats");
  EXPECT_EQ(r["today_all_done"], true);
  EXPECT_EQ(r["streak"], 3) << "today never counts";
}

// The limit is a stability of 60: 59.9 is out, 60.0 is in even after one repetition. A stability
// of 300 with no repetitions does not count. The topic without a stability is judged by its
// interval of 90 days, which makes three with "solid" and "mastered".
TEST_F(StatsTest, MasteredMeansTierFourOrHigher) {
  add_topic("never", {{"stability", 300.0}, {"difficulty", 5.0}, {"repetitions", 0}});
  add_reviewed("established", 59.9, 3, 3, 1);
  add_reviewed("solid", 60.0, 3, 3, 1);
  add_reviewed("mastered", 400.0, 3, 3, 6);
  add_topic("sm2", {{"interval", 90}, {"repetitions", 4}, {"ease_factor", 2.5}});
  EXPECT_EQ(api_.call("get_stats")["mastered_topics"], 3);
  EXPECT_EQ(api_.call("get_stats")["total_topics"], 5);
}

}  // namespace
}  // namespace quillet::api::testing

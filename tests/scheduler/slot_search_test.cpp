// The slot search and the session record.
#include <gtest/gtest.h>

#include <random>

#include "backend/scheduler/placement.h"
#include "common/errors.h"
#include "planner_fixtures.h"

namespace quillet::scheduler {
namespace {

using namespace quillet::scheduler::testing;

// A search with a 25-minute topic, the default settings (goal 120, cap 6) and nothing closed.
struct SlotSearch : ::testing::Test {
  PlanSettings settings;
  std::vector<PlanSpecialDate> specials;
  std::vector<PlanRestriction> restrictions;
  PlanTopic t = topic("T", "Math", 3, 25);
  DayLoads loads;

  Date find(Date due, SlotOptions options = {}) {
    return _find_slot(due, loads, settings, specials, t, restrictions, TODAY, options);
  }
  void fill(long long from, long long to, std::int64_t count, std::int64_t minutes) {
    for (long long i = from; i <= to; ++i) loads[day(i)] = {count, minutes};
  }
};

// The skip links against a plain walk while loads grow between the questions (past the flat
// span too), and after a load of fewer than 0 minutes.
TEST(DayLoadsFirstFitting, AnswersAsAPlainWalkWhileLoadsGrow) {
  std::mt19937 rng(7);
  DayLoads loads(day(1));
  const auto plain = [&](Date d, std::int64_t limit, std::int64_t minutes) {
    while (loads.at(d).count >= limit || loads.at(d).minutes > minutes) d = add_days(d, 1);
    return d;
  };
  for (int step = 0; step < 6000; ++step) {
    const auto when = static_cast<long long>(rng() % 1100);
    if (rng() % 3 != 0) {
      add_load(loads, day(1 + when), 20 + static_cast<std::int64_t>(rng() % 3) * 5);
      continue;
    }
    const std::int64_t limit = 1 + static_cast<std::int64_t>(rng() % 3) * 2;
    const std::int64_t minutes = 60 + static_cast<std::int64_t>(rng() % 2) * 35;
    const Date from = day(when);
    ASSERT_EQ(loads.first_fitting(from, limit, minutes), plain(from, limit, minutes))
        << "step " << step << ", from day " << when << ", limit " << limit << ", minutes " << minutes;
  }
  // A day passed over may fit again once a load of fewer than 0 minutes is added to it.
  DayLoads fell(day(1));
  for (int i = 1; i <= 10; ++i) add_load(fell, day(i), 100);
  ASSERT_EQ(fell.first_fitting(day(1), 6, 60), day(11));
  add_load(fell, day(5), -50);
  EXPECT_EQ(fell.first_fitting(day(1), 6, 60), day(5));
}

TEST(LateSlack, RoundsHalvesToEvenAndStaysWithinTwoToTen) {
  struct Case {
    std::int64_t interval, slack;
  } cases[] = {{1, 2},  {16, 2}, {17, 3}, {23, 3}, {24, 4}, {30, 4}, {31, 5},  {36, 5},   {37, 6}, {43, 6},
               {44, 7}, {49, 7}, {50, 8}, {56, 8}, {57, 9}, {63, 9}, {64, 10}, {400, 10}, {0, 2}};
  for (const auto& c : cases) EXPECT_EQ(late_slack_for(c.interval), c.slack) << c.interval;
}

TEST_F(SlotSearch, EmptyDueDayWins) { EXPECT_EQ(find(day(10), {.interval_len = 10}), day(10)); }

TEST_F(SlotSearch, DueDayOverTheGoalGivesWayToTheNextDay) {
  loads[day(10)] = {1, 100};  // 125/120 + 2.0 against 25/120 + 1/3
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(11));
}

TEST_F(SlotSearch, EqualScoresGoToTheEarlierDay) {
  // 70/120 on the due day and 30/120 + 1/3 the day after: equal, although in floating point
  // the later score comes out a hair lower.
  loads[day(10)] = {1, 45};
  loads[day(11)] = {1, 5};
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(10));
}

TEST_F(SlotSearch, NeverTodayOrEarlier) {
  struct Case {
    long long due;
    std::optional<long long> min_date;
    long long expected;
  } cases[] = {{0, std::nullopt, 1}, {-20, std::nullopt, 1}, {1, std::nullopt, 1}, {1, 5, 5}, {3, -4, 3}, {-2, 0, 1}};
  for (const auto& c : cases) {
    SlotOptions o;
    if (c.min_date) o.min_date = day(*c.min_date);
    EXPECT_EQ(find(day(c.due), o), day(c.expected)) << "due " << c.due;
  }
}

TEST_F(SlotSearch, EarlySlackOnlyFromSevenDays) {
  fill(10, 12, 6, 150);  // due day and the two after it are full
  EXPECT_EQ(find(day(10), {.interval_len = 7}), day(9));
  EXPECT_EQ(find(day(10), {.interval_len = 6}), day(13));
}

TEST_F(SlotSearch, FullWindowGoesToFirstLaterDayWithinTheGoal) {
  fill(9, 12, 6, 150);
  loads[day(13)] = {1, 100};  // has a place, but 125 minutes would pass the goal
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(14));
  loads[day(13)] = {1, 95};  // exactly the goal is still within it
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(13));
}

TEST_F(SlotSearch, OnlyOverGoalDaysAheadGivesTheFirstOfThem) {
  fill(9, 12, 6, 150);
  fill(13, 400, 1, 110);
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(13));
}

TEST_F(SlotSearch, WalkPastTheWindowWeighsClosedDaysByTheirOwnRules) {
  fill(9, 12, 6, 150);
  fill(13, 400, 1, 110);
  loads[day(16)] = {1, 50};  // within the goal, but closed
  loads[day(18)] = {1, 50};  // within the goal and open
  specials = {special(ds(13), ds(13), "off"), special(ds(16), ds(16), "off")};
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(18));
  loads[day(18)] = {1, 110};  // no day within the goal: the first open over-goal day
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(14));
}

TEST_F(SlotSearch, OverGoalWindowFallsBackToItsBestDay) {
  fill(1, 400, 1, 110);  // every day has room but would pass the goal
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(10));
}

TEST_F(SlotSearch, NothingOpenGivesTheAdjustedDueDay) {
  specials = {special(ds(0), ds(500), "off")};
  EXPECT_EQ(find(day(-3)), day(1));
  EXPECT_EQ(find(day(30), {.interval_len = 30}), day(30));
}

TEST_F(SlotSearch, LookaheadIsLimited) {
  fill(10, 12, 6, 150);
  specials = {special(ds(13), ds(20), "off")};
  EXPECT_EQ(find(day(10), {.max_lookahead = 8}), day(10));  // days 13-20 closed: nothing found
  EXPECT_EQ(find(day(10), {.max_lookahead = 9}), day(21));
}

TEST_F(SlotSearch, HardDeadlinePicksLeastLoadedDayUpToIt) {
  // Due in 10 days, window 9..12 capped at the deadline 11; every day is over the goal.
  struct Case {
    const char* what;
    std::vector<std::pair<long long, std::int64_t>> lighter;  // day offset, minutes
    long long expected;
  } cases[] = {
      {"least loaded, even before the window", {{3, 100}}, 3},
      {"equal minutes: nearer the due day", {{3, 100}, {9, 100}}, 9},
      {"equal minutes and distance: the earlier", {{9, 100}, {11, 100}}, 9},
      {"all equal: the due day", {}, 10},
  };
  for (const auto& c : cases) {
    loads.clear();
    fill(1, 30, 1, 110);
    for (auto [offset, minutes] : c.lighter) loads[day(offset)] = {1, minutes};
    EXPECT_EQ(find(day(10), {.interval_len = 10, .hard_deadline = day(11)}), day(c.expected)) << c.what;
  }
}

TEST_F(SlotSearch, DueAfterDeadlineMovesToTheDeadline) {
  EXPECT_EQ(find(day(20), {.interval_len = 20, .hard_deadline = day(8)}), day(8));
  // A deadline before the earliest day does not pull the due day in.
  EXPECT_EQ(find(day(20), {.interval_len = 20, .hard_deadline = day(0)}), day(20));
}

TEST_F(SlotSearch, DeadlineWithoutEligibleDaysWalksOn) {
  specials = {special(ds(1), ds(11), "off")};
  EXPECT_EQ(find(day(10), {.interval_len = 10, .hard_deadline = day(11)}), day(12));
}

TEST_F(SlotSearch, UsedDaysAreNeverChosen) {
  DaySet used = {day(10)};
  EXPECT_EQ(find(day(10), {.interval_len = 10, .used_days = &used}), day(11));
  DaySet tomorrow = {day(1)};
  EXPECT_EQ(find(day(-5), {.used_days = &tomorrow}), day(2));
}

TEST_F(SlotSearch, BlockedRestrictedAndFullDaysAreSkipped) {
  struct Case {
    const char* what;
    std::vector<PlanSpecialDate> specials;
    std::vector<PlanRestriction> restrictions;
    Json priority;
    std::int64_t due_count;
    long long expected;
  } cases[] = {
      {"day off", {special(ds(10), ds(10), "off")}, {}, 3, 0, 11},
      {"timed block does not close", {special(ds(10), ds(10), "off", 2, "08:00", "09:00")}, {}, 3, 0, 10},
      {"reduced day above the ceiling", {special(ds(10), ds(10), "reduced", 2)}, {}, 3, 0, 11},
      {"reduced day within the ceiling", {special(ds(10), ds(10), "reduced", 2)}, {}, "2", 0, 10},
      {"reduced day at its halved cap", {special(ds(10), ds(10), "reduced", 2)}, {}, 1, 3, 11},
      {"free day below the cap", {}, {}, 1, 5, 10},
      {"free day at the cap", {}, {}, 1, 6, 11},
      {"subject paused", {}, {restriction("subject", ds(10), ds(10), "Math", nullptr)}, 3, 0, 11},
      {"other subject paused", {}, {restriction("subject", ds(10), ds(10), "Art", nullptr)}, 3, 0, 10},
      {"topic paused", {}, {restriction("topic", ds(9), ds(10), nullptr, "T")}, 3, 0, 11},
  };
  for (const auto& c : cases) {
    specials = c.specials;
    restrictions = c.restrictions;
    t = topic("T", "Math", c.priority, 25);
    loads.clear();
    if (c.due_count) loads[day(10)] = {c.due_count, 0};
    EXPECT_EQ(find(day(10), {.interval_len = 3}), day(c.expected)) << c.what;
  }
}

TEST_F(SlotSearch, GoalIsAtLeastTheSessionLength) {
  settings = PlanSettings::from_json({{"daily_goal_minutes", 30}});
  t = topic("T", "Math", 3, 90);  // goal becomes 90: an empty day stays within it
  EXPECT_EQ(find(day(10), {.interval_len = 10}), day(10));
}

TEST_F(SlotSearch, ValuesThatAreNotWholeNumbersFailOnlyInTheSettings) {
  // A topic's stored priority that is no whole number counts as the default one.
  t = topic("T", "Math", 3, 25);
  const Date with_default = find(day(10));
  t = topic("T", "Math", "two", 25);
  EXPECT_EQ(find(day(10)), with_default);
  t = topic("T", "Math", "2", 25);
  EXPECT_EQ(find(day(10)), day(10));
  settings = PlanSettings::from_json({{"daily_goal_minutes", "lots"}});
  EXPECT_THROW(find(day(10)), Failure);
}

// --- the session record ---------------------------------------------------------------------

TEST(MakeSession, DefaultsOfAnAutomaticSession) {
  ScopedFixedClock clock("2025-01-01", 10);
  PlanTopic t = PlanTopic::from_json({{"id", "t1"}, {"name", "Cells"}, {"priority", 2}}, {});
  database::NewSession s = _make_session(t, "2025-01-05");
  EXPECT_EQ(s.id.size(), 36u);
  EXPECT_EQ(s.id[14], '4');
  EXPECT_EQ(s.topic_id, "t1");
  EXPECT_EQ(s.topic_name, "Cells");
  EXPECT_EQ(s.subject, "");
  EXPECT_EQ(s.scheduled_date, "2025-01-05");
  EXPECT_FALSE(s.scheduled_time);
  EXPECT_EQ(s.scheduled_duration, 25);
  EXPECT_EQ(s.status, "scheduled");
  EXPECT_FALSE(s.is_rescheduled);
  EXPECT_EQ(s.original_date, "2025-01-05");
  EXPECT_EQ(s.reschedule_reason, "auto");
  EXPECT_EQ(s.created_at.substr(0, 19), "2025-01-01T10:00:00");
  EXPECT_NE(_make_session(t, "2025-01-05").id, s.id);
}

TEST(MakeSession, RescheduledSessionsKeepTheirOriginalDay) {
  PlanSettings settings = PlanSettings::from_json({{"default_session_duration", 40}});
  PlanTopic t = topic("t1", "Bio", 3, nullptr, settings);
  database::NewSession s = _make_session(t, day(2), "missed", true, "2024-12-30");
  EXPECT_EQ(s.scheduled_date, "2025-01-03");
  EXPECT_EQ(s.original_date, "2024-12-30");
  EXPECT_EQ(s.reschedule_reason, "missed");
  EXPECT_TRUE(s.is_rescheduled);
  EXPECT_EQ(s.subject, "Bio");
  EXPECT_EQ(s.scheduled_duration, 40);
  EXPECT_EQ(_make_session(t, "2025-01-07", "skipped", true, "").original_date, "2025-01-07");
}

}  // namespace
}  // namespace quillet::scheduler

// The figures of the Statistics view and the calendar: workload, review days, memory levels,
// recall bands and the readiness of exams by day; the date-range refusals they share with
// export_calendar.
#include <gtest/gtest.h>

#include <optional>

#include "backend/memory/memory.h"
#include "backend/scheduler/progress.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using ChartOpsTest = StudyTest;

// Three operations that take a start and an end share the same table of bad pairs, so each must
// answer every pair with an object holding success false and a fitting error. None of them may
// throw or fall back to a default range.
TEST_F(ChartOpsTest, RangesThatAreRefused) {
  struct Case {
    // Json rather than strings, so that the table can pass null and the integer 20260305 as well
    // as badly formed text.
    Json start, end;
    std::string error_part;
  } cases[] = {
      {"2026-13-01", day(3), "start_date must be a date"}, {day(0), "tomorrow", "end_date must be a date"},
      {nullptr, day(3), "start_date must be a date"},      {day(0), 20260305, "end_date must be a date"},
      {day(5), day(4), "ends before it starts"},           {"2026-02-30", day(4), "start_date must be a date"},
  };
  for (const char* op : {"get_workload", "get_review_days", "export_calendar"}) {
    for (const Case& c : cases) {
      Json r = api_.call(op, Json::array({c.start, c.end}));
      ASSERT_TRUE(r.is_object()) << op;
      EXPECT_EQ(r.value("success", true), false) << op << " " << c.start << " " << c.end;
      EXPECT_NE(r.value("error", "").find(c.error_part), std::string::npos) << op << ": " << r.dump();
      // The first key is checked because Json keeps the order in which keys were written; with
      // sorted keys "error" would come before "success".
      EXPECT_EQ(r.begin().key(), "success");
    }
  }
  // A well-formed range can also be too long: day 0 to day 500 is 501 entries and is refused.
  EXPECT_EQ(api_.call("get_workload", Json::array({day(0), day(500)}))["success"], false);
  EXPECT_EQ(api_.call("get_workload", Json::array({day(0), day(0)}))["days"].size(), 1u) << "one day is a range";
}

TEST_F(ChartOpsTest, WorkloadPerDay) {
  test_store().update_settings({{"daily_goal_minutes", 60}, {"max_sessions_per_day", 6}});
  const std::string a = add_topic("a"), b = add_topic("b");
  // Day 1: two planned, one done, one missed, one skipped: 3 sessions of work, 75 minutes.
  add_session(a, day(1));
  add_session(b, day(1), "manual");
  const std::string done = add_session(a, day(1), "extra");
  // 40 minutes instead of the default 25 keeps the done session apart from the planned ones, so
  // that minutes and done_minutes cannot match by accident.
  test_store().update_session(done, {{"status", "completed"}, {"scheduled_duration", 40}});
  add_session(b, day(1), "auto", "missed");
  add_session(b, day(1), "auto", "skipped");
  add_special(day(2), day(2), "off");
  add_special(day(3), day(4), "reduced", 2);
  add_session(a, day(3), "manual");

  // One row for each day from day 0 to day 4, in the order of the answer. The cap follows the kind
  // of day: 6 from the settings when open, 0 when off, 3 when reduced, whatever is planned on it.
  struct Expect {
    std::string date;
    int minutes, done_minutes, sessions;
    const char* kind;
    int cap;
    bool over_goal;
  } expected[] = {
      {day(0), 0, 0, 0, "open", 6, false},    {day(1), 90, 40, 3, "open", 6, true},
      {day(2), 0, 0, 0, "off", 0, false},     {day(3), 25, 0, 1, "reduced", 3, false},
      {day(4), 0, 0, 0, "reduced", 3, false},
  };
  // Day 1 adds the automatic and the manual session at 25 each to the done one at 40: 90 minutes,
  // above the goal of 60. The missed and the skipped session add neither minutes nor a count,
  // which leaves 3 sessions.
  Json r = api_.call("get_workload", Json::array({day(0), day(4)}));
  EXPECT_EQ(r["goal_minutes"], 60);
  EXPECT_EQ(r["max_sessions_per_day"], 6);
  // The loop pairs answer and expectation by index, so a wrong number of days has to stop the test
  // here.
  ASSERT_EQ(r["days"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Json& d = r["days"][i];
    const Expect& e = expected[i];
    EXPECT_EQ(d["date"], e.date);
    EXPECT_EQ(d["minutes"], e.minutes) << e.date;
    EXPECT_EQ(d["done_minutes"], e.done_minutes) << e.date;
    EXPECT_EQ(d["sessions"], e.sessions) << e.date;
    EXPECT_EQ(d["kind"], e.kind) << e.date;
    EXPECT_EQ(d["cap"], e.cap) << e.date;
    EXPECT_EQ(d["over_goal"], e.over_goal) << e.date;
  }
  EXPECT_EQ(r["days"][2]["special"], Json::array({"off"}));
  EXPECT_EQ(r["days"][3]["special"], Json::array({"reduced"}));
}

TEST_F(ChartOpsTest, WorkloadAcrossADaylightSavingChange) {
  // Europe's clocks go forward in the night to 2026-03-29: every calendar day is still one entry.
  const std::string a = add_topic("a");
  add_session(a, "2026-03-29", "manual");
  // Where the clocks change that night, local midnight of the 28th and of the 30th are 47 hours
  // apart. Counting whole 24-hour steps would give one day between them instead of two, and the
  // range would lose an entry.
  Json r = api_.call("get_workload", Json::array({"2026-03-28", "2026-03-30"}));
  ASSERT_EQ(r["days"].size(), 3u);
  EXPECT_EQ(r["days"][0]["date"], "2026-03-28");
  EXPECT_EQ(r["days"][1]["date"], "2026-03-29");
  EXPECT_EQ(r["days"][1]["minutes"], 25);
  EXPECT_EQ(r["days"][2]["date"], "2026-03-30");
}

TEST_F(ChartOpsTest, ReviewDaysCountWhenTheReviewWasDone) {
  // With no reviews the answer still has its full shape: zero totals and an empty list, not a list
  // of empty days.
  EXPECT_EQ(api_.call("get_review_days", Json::array({day(-30), day(0)})),
            (Json{{"total", 0}, {"busiest", 0}, {"days", Json::array()}}));
  const std::string a = add_topic("a");
  // Stores a session planned for one day and completes it at another moment, so that the planned
  // date and the completion date can differ.
  auto done = [&](const std::string& scheduled, const std::string& completed) {
    const std::string id = add_session(a, scheduled);
    test_store().update_session(id, {{"status", "completed"}, {"completed_date", completed}});
  };
  done(day(-3), day(-2) + "T08:00:00");  // done a day late: counts on the day it was done
  done(day(-2), day(-2) + "T21:15:00.25");
  done(day(-40), day(-40) + "T08:00:00");  // before the range
  add_session(a, day(-1), "auto", "missed");
  // Both reviews finished on day -2, one with a fraction in its seconds, fall on the same date and
  // make the busiest day 2. The missed session on day -1 adds no entry, as days without a review
  // are left out.
  Json r = api_.call("get_review_days", Json::array({day(-30), day(0)}));
  EXPECT_EQ(r, (Json{{"total", 2}, {"busiest", 2}, {"days", Json::array({Json{{"date", day(-2)}, {"reviews", 2}}})}}));
}

TEST_F(ChartOpsTest, MemoryLevelsPerSubject) {
  EXPECT_EQ(api_.call("get_memory_levels")["subjects"], Json::array());
  add_topic("new");
  // Each topic is set up to land in a different level: 3.0 counts as Learning, 90.0 as Solid and
  // the stability of 200 below as Mastered, while a topic without reviews is New.
  add_reviewed("learning", 3.0, 1);
  add_reviewed("solid", 90.0, 1);
  add_topic("bio", {{"stability", 200.0}, {"difficulty", 4.0}, {"repetitions", 3}}, 3, "Biology");
  Json r = api_.call("get_memory_levels");
  EXPECT_EQ(r["levels"], Json::array({"New", "Learning", "Developing", "Established", "Solid", "Mastered"}));
  // The counts stand in the order of the level names, with zeros kept so that the positions match.
  // Biology comes before Math although it was added last.
  EXPECT_EQ(r["subjects"], Json::array({Json{{"subject", "Biology"}, {"counts", {0, 0, 0, 0, 0, 1}}},
                                        Json{{"subject", "Math"}, {"counts", {1, 1, 0, 0, 1, 0}}}}));
}

// The bands replay the history as complete_session applied it: the recall predicted for each
// review from the stored state and calibration factor right before it.
TEST_F(ChartOpsTest, RecallBandsMatchThePredictionsMadeAtEachReview) {
  const std::string t = add_topic("t");
  const std::string u = add_topic("u");
  // Each emplace ends the clock of the previous step before it sets the next, so one fixed clock
  // is in force at a time.
  std::optional<ScopedFixedClock> at;
  struct Step {
    int day;
    std::string topic;
    int rating;
  } steps[] = {{-40, t, 8}, {-39, u, 9}, {-36, t, 2}, {-33, t, 9}, {-30, u, 7}, {-20, t, 6}, {-10, u, 1}};
  std::vector<std::pair<double, bool>> predicted;  // what complete_session saw
  for (const Step& s : steps) {
    // The clock moves to the day of the step first, because complete_session below takes the
    // current time as the moment of the review.
    at.emplace(day(s.day), 10);
    // The topic and the calibration factor are read before complete_session runs, since completing
    // a review may change both. Read afterwards, they would give a prediction made with knowledge
    // of the result.
    const Json topic = test_store().get_topic(s.topic);
    const double k = memory::calibration_of(test_store().get_settings());
    // A first review has no earlier one to predict from and is left out: the seven steps over two
    // topics give five predictions.
    if (topic["last_review_date"].is_string()) {
      const long long elapsed =
          days_between(*parse_date(topic["last_review_date"].get<std::string>()), *parse_date(day(s.day)));
      // The factor scales the stability, and the time is counted in whole days: the review of t on
      // day -36 comes 4 days after the one on day -40. Ratings from 3 up count as recalled, so the
      // 2 and the 1 are the two misses.
      predicted.emplace_back(memory::retrievability(static_cast<double>(elapsed), topic["stability"].get<double>() * k),
                             s.rating >= 3);
    }
    const std::string id = add_session(s.topic, day(s.day), "extra");
    ASSERT_EQ(call("complete_session", id, s.rating)["success"], true);
  }
  at.emplace(TODAY, 10);
  // A missed session is no review, so it must not raise the count of reviews.
  add_session(t, day(-5), "auto", "missed");

  Json r = api_.call("get_recall_bands");
  EXPECT_EQ(r["reviews"], predicted.size());
  EXPECT_EQ(r["target"], 0.9);
  std::int64_t total = 0;
  for (const Json& band : r["bands"]) {
    double sum = 0;
    std::int64_t n = 0, recalled = 0;
    // A band includes its low edge and not its high one, so a value on an edge belongs to one
    // band. The top band also takes its high edge, or a prediction of exactly 1.0 would fall in
    // none.
    for (auto [p, ok] : predicted)
      if (p >= band["low"].get<double>() && (p < band["high"].get<double>() || band["high"] == 1.0)) {
        sum += p;
        ++n;
        recalled += ok;
      }
    EXPECT_EQ(band["reviews"], n) << band.dump();
    EXPECT_EQ(band["recalled"], recalled) << band.dump();
    if (n) {
      EXPECT_NEAR(band["predicted"].get<double>(), sum / static_cast<double>(n), 1e-4) << band.dump();
    } else {
      // An empty band has no mean, and null keeps it apart from a predicted recall of 0.
      EXPECT_TRUE(band["predicted"].is_null());
    }
    total += n;
  }
  // The checks per band would not notice a prediction that lies in no band or in two; the sum
  // does.
  EXPECT_EQ(total, static_cast<std::int64_t>(predicted.size()));
}

TEST_F(ChartOpsTest, ReadinessByDayIsTheReadinessOfAnExamHeldThatDay) {
  const std::string a = add_reviewed("a", 8.0, 5);
  const std::string b = add_reviewed("b", 30.0, 12);
  const std::string c = add_topic("c");
  add_session(a, day(3));
  add_session(a, day(6));
  add_session(c, day(2));
  add_session(b, day(9));             // on the exam day: after it, never counted
  add_session(b, day(-2));            // still planned but past: no review to come
  add_session(c, day(5) + "T09:00");  // no real date: no review, as for the readiness of the exam
  add_exam(day(9), Json::array({a, b, c}));
  add_exam(day(-1), Json::array({a}));      // past: left out
  add_exam(day(4), Json::array({"gone"}));  // covers nothing: left out

  Json r = api_.call("get_exam_readiness_days");
  // Of the three exams only the one on day 9 remains, with an entry for today, for its own day and
  // for each day between: 10 in all.
  ASSERT_EQ(r.size(), 1u);
  const Json& days = r[0]["days"];
  ASSERT_EQ(days.size(), 10u);
  const Json topics = test_store().get_all_topics(), sessions = test_store().get_all_sessions();
  Json exam;
  for (const Json& e : test_store().get_all_exams())
    if (e["exam_date"] == day(9)) exam = e;
  // Each entry is compared with the scheduler's own figure for a copy of the exam moved to that
  // day, over the same topics and sessions, so the chart cannot follow a rule of its own.
  for (int i = 0; i <= 9; ++i) {
    Json held = exam;
    held["exam_date"] = day(i);
    EXPECT_EQ(days[i]["date"], day(i));
    EXPECT_EQ(days[i]["readiness"], *scheduler::exam_readiness(test_store(), held, topics, sessions)) << day(i);
  }
  // Guards the loop above: a readiness that ignored the date would give equal days and still
  // match.
  EXPECT_NE(days[0]["readiness"], days[9]["readiness"]);
  for (const Json& e : api_.call("get_exams"))
    if (e["exam_date"] == day(9)) {
      EXPECT_EQ(e["readiness"], days[9]["readiness"]);
    }
}

// An exam far ahead answers its first two years of days and then its own day, which still holds
// the readiness of the exam: the chart of an exam dated centuries ahead stays a chart.
TEST_F(ChartOpsTest, ReadinessOfAFarExamKeepsItsFirstDaysAndItsOwnDay) {
  const std::string a = add_reviewed("a", 8.0, 5);
  add_session(a, day(3));
  // About 1.46 million days, a date around the year 6023, which still fits the four-digit form of
  // the dates.
  const int far = 4000 * 365;
  add_exam(day(far), Json::array({a}));
  add_exam(day(730), Json::array({a}));  // the last exam drawn day by day

  Json r = api_.call("get_exam_readiness_days");
  // The nearer exam comes first although it was added second.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["days"].size(), 731u);
  const Json& days = r[1]["days"];
  // The first READINESS_DAYS entries run day by day from today, and the one extra entry jumps to
  // the day of the exam.
  ASSERT_EQ(days.size(), scheduler::READINESS_DAYS + 1);
  EXPECT_EQ(days[scheduler::READINESS_DAYS - 1]["date"], day(static_cast<int>(scheduler::READINESS_DAYS) - 1));
  EXPECT_EQ(days.back()["date"], day(far));
  for (const Json& e : api_.call("get_exams"))
    if (e["exam_date"] == day(far)) {
      EXPECT_EQ(e["readiness"], days.back()["readiness"]);
    }
}

}  // namespace
}  // namespace quillet::api::testing

// A session's study timer: start, pause and stop with the time kept in the session's row (across
// a new API object and connection, as after a restart), one timer at a time, real time across a
// change of the clocks, the measured minutes offered by complete_session, and a rebuild of the
// plan that keeps a timed session.
#include <gtest/gtest.h>

#include <optional>

#include "common/errors.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

class TimerOpsTest : public StudyTest {
 protected:
  std::optional<ScopedFixedClock> at_;

  // The clock from here on: `date` at the given local time, `offset` seconds east of UTC.
  void at(int hour, int minute, int second = 0, int offset = 0, const std::string& date = TODAY) {
    at_.reset();
    at_.emplace(LocalDateTime{*parse_date(date), hour, minute, second, 0, offset});
  }
  // The timer get_today_sessions shows for the session.
  Json shown(const std::string& id, API& api) {
    for (const Json& s : api.call("get_today_sessions", Json::array()))
      if (s["id"] == id) return s["timer"];
    return nullptr;
  }
  Json shown(const std::string& id) { return shown(id, api_); }
};

TEST_F(TimerOpsTest, RunsPausesAndStopsWithTheTimeKeptInTheSession) {
  const std::string topic = add_topic("Algebra");
  const std::string id = add_session(topic, TODAY);
  EXPECT_EQ(shown(id), (Json{{"state", "idle"}, {"seconds", 0}, {"minutes", 0}, {"started_at", nullptr}}));

  struct Step {
    const char* action;  // an operation, "view" (get_today_sessions) or "restart" (a new API and connection)
    int hour, minute, second;
    const char* state;
    int seconds, minutes;
  };
  const Step steps[] = {
      {"start_session_timer", 8, 0, 0, "running", 0, 0},
      {"pause_session_timer", 8, 0, 0, "paused", 0, 0},  // paused before a second passed: still paused
      {"start_session_timer", 9, 0, 0, "running", 0, 0},
      {"view", 9, 10, 0, "running", 600, 10},
      {"pause_session_timer", 9, 12, 0, "paused", 720, 12},
      {"view", 9, 20, 0, "paused", 720, 12},
      {"start_session_timer", 9, 30, 0, "running", 720, 12},
      {"start_session_timer", 9, 31, 0, "running", 780, 13},  // already running: it runs on
      {"restart", 9, 35, 0, "running", 1020, 17},
      {"stop_session_timer", 9, 40, 30, "paused", 1350, 22},  // 22.5 minutes, halves to even
      {"stop_session_timer", 9, 41, 0, "paused", 1350, 22},
      {"view", 10, 0, 0, "paused", 1350, 22},
      {"start_session_timer", 10, 0, 0, "running", 1350, 22},
      {"view", 10, 0, 30, "running", 1380, 23},
  };
  for (const Step& step : steps) {
    at(step.hour, step.minute, step.second);
    const std::string where = std::string(step.action) + " at " + std::to_string(step.hour) + ":" +
                              std::to_string(step.minute) + ":" + std::to_string(step.second);
    Json timer;
    if (std::string(step.action) == "view") {
      timer = shown(id);
    } else if (std::string(step.action) == "restart") {
      test_store().close_thread_connection();
      database::Store reopened(test_store().file());  // as a new process opens the file
      API fresh{reopened};
      timer = shown(id, fresh);
    } else {
      const Json answer = call(step.action, id);
      ASSERT_EQ(answer["success"], true) << where << answer.dump();
      timer = answer["timer"];
      EXPECT_EQ(timer, shown(id)) << where;
    }
    EXPECT_EQ(timer["state"], step.state) << where;
    EXPECT_EQ(timer["seconds"], step.seconds) << where;
    EXPECT_EQ(timer["minutes"], step.minutes) << where;
    EXPECT_EQ(timer["started_at"].is_string(), std::string(step.state) == "running") << where;
  }
  // The row holds the run's start with its offset and the earlier runs' seconds.
  EXPECT_EQ(session(id)["timer_started_at"], std::string(TODAY) + "T10:00:00+00:00");
  EXPECT_EQ(session(id)["timer_seconds"], 1350);
  // get_today carries the same records.
  EXPECT_EQ(call("get_today")["sessions"], call("get_today_sessions"));
}

TEST_F(TimerOpsTest, RefusalsNameTheReasonAndWriteNothing) {
  const std::string topic = add_topic("Algebra");
  const std::string idle = add_session(topic, TODAY);
  const std::string done = add_session(topic, TODAY, "auto", "completed");
  const std::string skipped = add_session(topic, TODAY, "auto", "skipped");
  const std::string missed = add_session(topic, day(-1), "auto", "missed");
  struct Case {
    const char* operation;
    Json id;
    const char* error;
  };
  const Case cases[] = {
      {"start_session_timer", "no such id", "Session not found"},
      {"start_session_timer", 42, "Session not found"},
      {"start_session_timer", nullptr, "Session not found"},
      {"start_session_timer", done, "This session is already completed"},
      {"start_session_timer", skipped, "This session was skipped"},
      {"start_session_timer", missed, "This session was missed; study its catch-up instead"},
      {"pause_session_timer", "no such id", "Session not found"},
      {"pause_session_timer", idle, "The timer of this session is not running"},
      {"stop_session_timer", "no such id", "Session not found"},
      {"stop_session_timer", idle, "The timer of this session has not been started"},
  };
  const Json before = test_store().get_all_sessions();
  for (const Case& c : cases) {
    const Json answer = call(c.operation, c.id);
    EXPECT_EQ(answer, (Json{{"success", false}, {"error", c.error}})) << c.operation << " " << c.id.dump();
  }
  EXPECT_EQ(test_store().get_all_sessions(), before);

  // A paused timer refuses a pause too; a skip halts a running one and keeps its time.
  at(9, 0);
  call("start_session_timer", idle);
  at(9, 5);
  call("pause_session_timer", idle);
  EXPECT_EQ(call("pause_session_timer", idle)["error"], "The timer of this session is not running");
  call("start_session_timer", idle);
  at(9, 8);
  ASSERT_EQ(call("skip_session", idle)["success"], true);
  EXPECT_EQ(session(idle)["timer_started_at"], nullptr);
  EXPECT_EQ(session(idle)["timer_seconds"], 480);
  EXPECT_EQ(call("start_session_timer", idle)["error"], "This session was skipped");
}

TEST_F(TimerOpsTest, StartingASecondTimerPausesTheFirst) {
  const std::string first = add_session(add_topic("Algebra"), TODAY);
  const std::string second = add_session(add_topic("Biology"), TODAY);
  at(9, 0);
  EXPECT_EQ(call("start_session_timer", first)["paused_sessions"], Json::array());
  at(9, 5);
  const Json answer = call("start_session_timer", second);
  EXPECT_EQ(answer["paused_sessions"], Json::array({first}));
  at(9, 20);
  EXPECT_EQ(shown(first), (Json{{"state", "paused"}, {"seconds", 300}, {"minutes", 5}, {"started_at", nullptr}}));
  EXPECT_EQ(shown(second)["state"], "running");
  EXPECT_EQ(shown(second)["seconds"], 900);
  // Starting the running one again pauses nothing.
  EXPECT_EQ(call("start_session_timer", second)["paused_sessions"], Json::array());
}

// A run is the time between two instants: a change of the clocks inside it neither adds nor
// takes an hour; clocks put back count as no time; a timer left running stops at a day.
TEST_F(TimerOpsTest, ARunCountsRealTimeAcrossAChangeOfTheClocks) {
  struct Case {
    const char* what;
    const char* start_date;
    int start_hour, start_minute, start_offset;
    const char* stop_date;
    int stop_hour, stop_minute, stop_offset;
    int seconds;
  };
  const Case cases[] = {
      {"autumn: 01:50 summer time to 02:10 winter time", "2026-10-25", 1, 50, 7200, "2026-10-25", 2, 10, 3600, 4800},
      {"spring: 01:50 winter time to 03:10 summer time", "2026-03-29", 1, 50, 3600, "2026-03-29", 3, 10, 7200, 1200},
      {"clocks put back by hand", TODAY, 9, 30, 0, TODAY, 9, 0, 0, 0},
      {"left running for two days", "2026-03-01", 9, 0, 0, "2026-03-03", 9, 0, 0, 86400},
  };
  for (const Case& c : cases) {
    const std::string id = add_session(add_topic(c.what), c.start_date);
    at(c.start_hour, c.start_minute, 0, c.start_offset, c.start_date);
    ASSERT_EQ(call("start_session_timer", id)["success"], true) << c.what;
    at(c.stop_hour, c.stop_minute, 0, c.stop_offset, c.stop_date);
    const Json answer = call("stop_session_timer", id);
    EXPECT_EQ(answer["timer"]["seconds"], c.seconds) << c.what;
    EXPECT_EQ(session(id)["timer_seconds"], c.seconds) << c.what;
  }
}

TEST_F(TimerOpsTest, CompleteOffersTheMeasuredMinutesAndUndoBringsTheTimerBack) {
  struct Case {
    const char* what;
    int timed_minutes;          // how long the timer ran before the completion (0: never started)
    std::optional<Json> given;  // complete_session's fourth argument
    Json stored;                // actual_duration afterwards
  };
  const Case cases[] = {
      {"measured, nothing given", 25, std::nullopt, 25},         {"measured, null given", 25, Json(nullptr), 25},
      {"measured, the student's own minutes", 25, Json(40), 40}, {"measured, zero given", 25, Json(0), 0},
      {"no timer, nothing given", 0, std::nullopt, nullptr},     {"no timer, minutes given", 0, Json("30"), 30},
  };
  for (const Case& c : cases) {
    const std::string id = add_session(add_topic(c.what), TODAY);
    at(9, 0);
    if (c.timed_minutes > 0) call("start_session_timer", id);
    at(9, c.timed_minutes);
    const Json answer = c.given ? call("complete_session", id, 7, "", *c.given) : call("complete_session", id, 7);
    ASSERT_EQ(answer["success"], true) << c.what;
    const Json done = session(id);
    EXPECT_EQ(done["actual_duration"], c.stored) << c.what;
    EXPECT_EQ(done["timer_started_at"], nullptr) << c.what;
    if (c.timed_minutes > 0) {
      EXPECT_EQ(done["timer_seconds"], c.timed_minutes * 60) << c.what;
      // Undone, the review is planned again with its timer paused at what it measured.
      at(9, 50);
      ASSERT_EQ(call("undo_completion", id, answer["previous"])["success"], true) << c.what;
      EXPECT_EQ(shown(id), (Json{{"state", "paused"},
                                 {"seconds", c.timed_minutes * 60},
                                 {"minutes", c.timed_minutes},
                                 {"started_at", nullptr}}))
          << c.what;
      EXPECT_EQ(session(id)["actual_duration"], nullptr) << c.what;
    }
  }

  // Minutes no session can hold are refused before anything is written.
  const std::string id = add_session(add_topic("Refused"), TODAY);
  at(9, 0);
  call("start_session_timer", id);
  const Json before = session(id);
  for (const Json& bad : {Json(1441), Json(-1), Json(2.5), Json("half an hour"), Json::array({25})})
    EXPECT_THROW(call("complete_session", id, 7, "", bad), Failure) << bad.dump();
  EXPECT_EQ(session(id), before);
}

// A rebuild replaces the planner's own sessions, but not one the student is timing: a timed
// session stays on its day (even one that became a day off) and stands for its topic's next
// review, while an untimed one beside it is planned anew.
TEST_F(TimerOpsTest, ARebuildKeepsATimedSession) {
  const std::string timed_topic = add_topic("Timed");
  const std::string plain_topic = add_topic("Plain");
  const std::string tomorrow_timed = add_session(timed_topic, day(1));
  const std::string tomorrow_plain = add_session(plain_topic, day(1));
  at(9, 0);
  call("start_session_timer", tomorrow_timed);
  at(9, 10);
  call("pause_session_timer", tomorrow_timed);

  ASSERT_EQ(call("recalculate_schedule")["success"], true);
  const auto dates = dates_by_id();
  EXPECT_EQ(dates.count(tomorrow_plain), 0u);
  ASSERT_EQ(dates.count(tomorrow_timed), 1u);
  EXPECT_EQ(dates.at(tomorrow_timed), day(1));
  EXPECT_EQ(session(tomorrow_timed)["timer_seconds"], 600);
  // Two reviews ahead for each topic: the kept one counts as the timed topic's first.
  auto planned = [&](const std::string& topic) {
    int n = 0;
    for (const Json& s : sessions_of(topic)) n += s["status"] == "scheduled" ? 1 : 0;
    return n;
  };
  EXPECT_EQ(planned(timed_topic), planned(plain_topic));

  // Today turned into a day off: the running session of today stays, an untimed one goes.
  const std::string today_timed = add_session(timed_topic, TODAY);
  const std::string today_plain = add_session(plain_topic, TODAY);
  call("start_session_timer", today_timed);
  ASSERT_EQ(call("add_special_date", Json{{"name", "Ill"}, {"start_date", TODAY}, {"date_type", "off"}})["success"],
            true);
  EXPECT_EQ(dates_by_id().count(today_plain), 0u);
  ASSERT_EQ(dates_by_id().count(today_timed), 1u);
  EXPECT_EQ(session(today_timed)["timer_started_at"].is_string(), true);
}

// Completing one of a topic's two sessions of today keeps the other when it is being timed.
TEST_F(TimerOpsTest, ACompletionKeepsTheTopicsOtherTimedSessionOfToday) {
  const std::string topic = add_topic("Algebra");
  const std::string done = add_session(topic, TODAY);
  const std::string timed = add_session(topic, TODAY);
  at(9, 0);
  call("start_session_timer", timed);
  ASSERT_EQ(call("complete_session", done, 7)["success"], true);
  ASSERT_EQ(session(timed).is_null(), false);
  EXPECT_EQ(session(timed)["status"], "scheduled");
}

}  // namespace
}  // namespace quillet::api::testing

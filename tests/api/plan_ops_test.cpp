// Pinned sessions in a range about to be blocked, releasing them, and the refresh pass.
#include <gtest/gtest.h>

#include <functional>

#include "backend/scheduler/audit.h"
#include "common/errors.h"
#include "plan_fixture.h"

namespace quillet::api {
namespace {

using quillet::testing::test_store;

using namespace quillet::api::testing;

using Texts = std::vector<std::string>;

// Adds sessions with a time of day, lookup of one session by id, and short forms of the API's
// answers that can be compared with plain lists of text.
class PlanOpsTest : public PlanTest {
 protected:
  std::string add_timed(const std::string& topic_id, const std::string& date, const std::string& time, Json reason,
                        const std::string& status = "scheduled") {
    std::string id = add_session(topic_id, date, std::move(reason), status);
    // The time is set in a second step because the helper that creates the session takes no time.
    test_store().update_session(id, {{"scheduled_time", time}});
    return id;
  }
  Json session(const std::string& id) {
    for (const Json& s : test_store().get_all_sessions())
      if (s["id"] == id) return s;
    // Null means that the session no longer exists. The tests use this to see that a rebuild has
    // replaced it.
    return nullptr;
  }
  static Texts ids_of(const Json& entries) {
    Texts out;
    for (const Json& e : entries) out.push_back(e["id"]);
    return out;
  }
  // Turns each finding into its kind and date, for example orphan@2026-03-05 for day(3), so that a
  // whole list of findings can be compared in one check.
  static Texts kinds(const Json& issues) {
    Texts out;
    for (const Json& i : issues) out.push_back(i["kind"].get<std::string>() + "@" + i["when"].get<std::string>());
    return out;
  }
};

// The pins differ in date, reason, status and priority, so each rule that leaves a session out has
// a session to act on. Expected lists run by date and then by time.
TEST_F(PlanOpsTest, ManualConflictsListPinsOnTheRangeTheNewEntryWouldBlock) {
  std::string two = add_topic("Two", 2);
  std::string three = add_topic("Three", 3);
  std::string today_pin = add_timed(three, day(0), "08:00", "manual");
  std::string pin_two = add_timed(two, day(2), "09:00", "manual");
  add_timed(three, day(2), "10:00", "auto");                 // planner-made: never listed
  add_timed(three, day(2), "11:00", "manual", "completed");  // done: never listed
  add_timed(three, day(-1), "09:00", "manual");              // before today, inside the range
  std::string extra = add_timed(three, day(3), "09:00", "extra");
  std::string orphan = add_timed("t-gone", day(3), "10:00", "manual");  // counts as priority 3
  add_timed(three, day(9), "09:00", "manual");                          // outside the range
  const Json range = Json::array({day(-1), day(5)});
  // Works on a copy, so the shared range keeps its two dates. with({"off", 2}) gives the first
  // day, the last day, "off" and 2.
  auto with = [&](std::initializer_list<Json> more) {
    Json a = range;
    for (const Json& m : more) a.push_back(m);
    return a;
  };
  struct Case {
    const char* what;
    Json arguments;
    Texts listed;
  } cases[] = {
      {"defaults: a day off", range, {today_pin, pin_two, extra, orphan}},
      {"day off", with({"off", 2}), {today_pin, pin_two, extra, orphan}},
      {"the ceiling matters on reduced days only", with({"off", 5}), {today_pin, pin_two, extra, orphan}},
      {"reduced, ceiling 2", with({"reduced", 2}), {today_pin, extra, orphan}},
      {"reduced, ceiling in text", with({"reduced", "3"}), {}},
      {"reduced, ceiling 1", with({"reduced", 1}), {today_pin, pin_two, extra, orphan}},
  };
  // On a reduced day a session is blocked when its topic's priority number is above the ceiling.
  // Ceiling 2 therefore lets the priority 2 pin stay and lists those of priority 3, "3" lists
  // nothing, and 1 lists all four. On a day off the ceiling plays no part, as the case with 5
  // shows.
  for (const auto& c : cases) EXPECT_EQ(ids_of(api_.call("get_manual_conflicts", c.arguments)), c.listed) << c.what;

  // A range of one day that holds a single listed pin shows the full shape of an entry.
  Json entry = api_.call("get_manual_conflicts", Json::array({day(2), day(2)}))[0];
  EXPECT_EQ(entry, (Json{{"id", pin_two}, {"topic_name", two}, {"date", day(2)}, {"time", "09:00"}}));
  // A ceiling in text is accepted when it is a number, like "3" above, but a word makes the call
  // fail.
  EXPECT_THROW(api_.call("get_manual_conflicts", with({"reduced", "high"})), Failure);
}

TEST_F(PlanOpsTest, APinOnANewDayOffMovesOnlyOnceReleased) {
  std::string t = add_topic("Pinned");
  std::string pin = add_session(t, day(2), "manual");
  api_.call("recalculate_schedule");
  // The question is asked before the day off is stored, since it concerns an entry that is only
  // planned.
  EXPECT_EQ(ids_of(api_.call("get_manual_conflicts", Json::array({day(2), day(3), "off"}))), Texts{pin});

  api_.call("add_special_date",
            args({{"name", "Trip"}, {"start_date", day(2)}, {"end_date", day(3)}, {"date_type", "off"}}));
  EXPECT_EQ(session(pin)["scheduled_date"], day(2));  // the rebuild leaves a pin where it is
  EXPECT_EQ(session(pin)["reschedule_reason"], "manual");

  // No separate rebuild follows, so releasing must also replan: the checks below expect the old
  // session to be gone already.
  EXPECT_EQ(api_.call("release_sessions", args(Json::array({pin}))), (Json{{"success", true}, {"released", 1}}));
  EXPECT_EQ(session(pin), nullptr);
  EXPECT_EQ(sessions_between(day(2), day(3)), 0);
  // The topic must not simply lose its review. It still has a planned session, now outside the two
  // days off.
  EXPECT_FALSE(dates(t).empty());
}

TEST_F(PlanOpsTest, ReleaseCountsTheIdsGiven) {
  std::string t = add_topic("Waiting");  // no sessions until a rebuild runs
  std::string pin = add_session(t, day(0), "manual");
  // An empty list, a null and no argument at all each count as nothing to release. The topic would
  // gain a second session if a rebuild ran, as the end of this test shows, so a single date proves
  // that none did.
  for (const Json& arguments : {Json::array({Json::array()}), Json::array({nullptr}), Json::array()}) {
    EXPECT_EQ(api_.call("release_sessions", arguments), (Json{{"success", true}, {"released", 0}})) << arguments.dump();
    EXPECT_EQ(dates(t).size(), 1u) << "no rebuild for " << arguments.dump();
  }

  // A list with one id that cannot be read releases none of them.
  EXPECT_THROW(api_.call("release_sessions", args(Json::array({pin, Json::object()}))), Failure);
  EXPECT_THROW(api_.call("release_sessions", args("not a list")), Failure);
  // The valid id came first in the refused list, so this shows that the ids are checked before any
  // of them is released.
  EXPECT_EQ(session(pin)["reschedule_reason"], "manual");
  // One record for each of the two refused calls; the three empty releases before them logged
  // nothing.
  EXPECT_EQ(dir_.error_records(), 2);

  // The count is of ids given, not of sessions found, so the unknown id is included and the answer
  // is 2.
  Json r = api_.call("release_sessions", args(Json::array({pin, "no-such-session"})));
  EXPECT_EQ(r, (Json{{"success", true}, {"released", 2}}));
  // The pin in the previous test lay on a later day and was replaced by the rebuild. This one is
  // dated today and keeps its id.
  Json released = session(pin);  // today's: an ordinary session now, kept by the rebuild
  EXPECT_EQ(released["reschedule_reason"], nullptr);
  EXPECT_EQ(released["is_rescheduled"], 0);
  EXPECT_EQ(dates(t).size(), 2u);  // the rebuild added the next review
}

TEST_F(PlanOpsTest, RefreshOfACleanPlanChangesNothing) {
  for (const char* name : {"A", "B", "C"}) add_topic(name);
  // This first rebuild gives the three topics their sessions, so the refresh starts from a plan
  // that has nothing to correct.
  api_.call("recalculate_schedule");
  // A workout on an ordinary day must not be reported either, as only those on blocked days are
  // moved.
  add_workout("w", day(3));
  auto before = plan();
  EXPECT_EQ(api_.call("deep_refresh"), (Json{{"ok", true}, {"report", Json::array()}, {"problems", Json::array()}}));
  EXPECT_EQ(plan(), before);  // a rebuild would have replaced the planner's sessions
}

TEST_F(PlanOpsTest, RefreshReportLines) {
  std::string a = add_topic("A");
  std::string b = add_topic("B");
  std::string c = add_topic("C");
  struct Case {
    const char* what;
    // The setups capture the topics by reference. The topics are shared by all the cases, because
    // the loop clears only sessions, special dates and workouts.
    std::function<void()> setup;
    Texts report;
    Texts problems;
  } cases[] = {
      {"three issues the rebuild clears",
       [&] {
         // One finding of each kind: a session of a topic that does not exist, the same topic
         // twice on one day, and a session on a day off. The two equal sessions make one
         // duplicate, so the total is 3.
         add_session("t-gone", day(3));
         add_session(a, day(4));
         add_session(a, day(4));
         add_day_off(day(6), day(6));
         add_session(b, day(6));
       },
       {"3 scheduling issue(s) found and fixed"},
       {"orphan@" + day(3), "duplicate@" + day(4), "blocked@" + day(6)}},
      {"one cleared, one left",
       [&] {
         // With a cap of 1, two pins on one day are over it, and the rebuild does not move pins,
         // so that finding stays. The orphan is cleared, giving one fixed and one left, and
         // problems lists only the one left.
         test_store().update_settings({{"max_sessions_per_day", 1}});
         add_session(a, day(3), "manual");
         add_session(b, day(3), "manual");
         add_session("t-gone", day(5));
       },
       {"1 scheduling issue(s) found and fixed", "1 need your attention"},
       {"over_cap@" + day(3)}},
      {"nothing the rebuild can clear",
       [&] {
         test_store().update_settings({{"max_sessions_per_day", 1}});
         add_session(a, day(3), "manual");
         add_session(b, day(3), "manual");
       },
       {"1 need your attention"},
       {"over_cap@" + day(3)}},
      {"overdue sessions, two caught up today",
       [&] {
         // All three overdue sessions are rescheduled, but only A and B return today, because C
         // already has a session dated today. That gives 3 rescheduled and 2 brought back.
         add_session(a, day(-2));
         add_session(b, day(-3));
         add_session(c, day(-1));
         add_session(c, day(0));  // studied today already: no catch-up
       },
       {"3 overdue session(s) rescheduled (2 brought back today)"},
       {}},
      {"an overdue session of a topic already studied today",
       [&] {
         // With nothing brought back today, the part of the line in brackets is left out
         // altogether.
         add_session(c, day(-1));
         add_session(c, day(0));
       },
       {"1 overdue session(s) rescheduled"},
       {}},
      {"a workout on a day off",
       [&] {
         // A moved workout gets its own report line and adds nothing to problems.
         add_day_off(day(5), day(5));
         add_workout("w", day(5));
       },
       {"1 workout(s) moved off blocked days"},
       {}},
  };
  for (const auto& k : cases) {
    // The store is shared by the cases, so leftovers of one would be counted in the report of the
    // next.
    for (const Json& s : test_store().get_all_sessions()) test_store().delete_session(s["id"]);
    for (const Json& sd : test_store().get_all_special_dates()) test_store().delete_special_date(sd["id"]);
    for (const Json& w : test_store().get_all_fitness_workouts()) test_store().delete_fitness_workout(w["id"]);
    // Two of the cases lower the cap to 1, so it is put back before each setup.
    test_store().update_settings({{"max_sessions_per_day", 6}});
    k.setup();
    // The audit has to run before the refresh, which clears the findings; the last comparison
    // below needs them as they were.
    Json first = scheduler::audit_schedule(test_store());

    Json r = api_.call("deep_refresh");
    // ok means that there was nothing to report. It is false even when everything found was fixed.
    EXPECT_EQ(r["ok"], k.report.empty()) << k.what;
    EXPECT_EQ(r["report"], Json(k.report)) << k.what;
    EXPECT_EQ(kinds(r["problems"]), k.problems) << k.what;
    Json after = scheduler::audit_schedule(test_store());
    // The findings left when any remain, else the ones that were cleared.
    if (!after.empty()) {
      // While findings remain, problems must be the same as a fresh audit, field by field and not
      // only in kind and date.
      EXPECT_EQ(r["problems"], after) << k.what;
    } else if (!k.problems.empty()) {
      // With everything cleared, problems must list what was found before the refresh. Cases that
      // expect no problems skip this, as their report concerns overdue sessions or workouts.
      EXPECT_EQ(r["problems"], first) << k.what;
    }
  }
  // Findings in the plan are ordinary answers, so none of the refreshes may have written an error
  // record.
  EXPECT_EQ(dir_.error_records(), 0);
}

}  // namespace
}  // namespace quillet::api

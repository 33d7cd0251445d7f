// preview_plan: the plan a change would give, worked out on a copy of the data, next to the plan
// as it stands; the user's file is left as it was.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "api/plan_fixture.h"

namespace quillet::api::testing {
namespace {

// Checks that preview_plan answers the plan as stored next to the plan a set of changes would
// give, and that asking writes nothing. The fixture stores topics and an exam and builds a plan,
// and each test sends a map of changes through preview() and reads the "current" and "preview"
// sides of the answer. The central test compares the preview with the plan obtained by really
// making the same change, so each of its cases must be undone before the next. file_bytes reads
// the store's file raw, so that even a rewrite with equal rows but other bytes would show.
std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PreviewTest : public PlanTest {
 protected:
  std::vector<std::string> topics_;

  // Twelve reviewed topics whose next reviews fall inside the coming 30 days at the usual target,
  // one exam on day 20 that covers the first four; the plan made.
  void SetUp() override {
    // Stabilities run from 4 to 26 and the last reviews lie one to four days back, which spreads
    // the due days. Topic 11, the one whose priority is changed later, has stability 4 + 2 * 11 =
    // 26 and was last reviewed on day(-4).
    for (int i = 0; i < 12; ++i)
      topics_.push_back(add_topic("T" + std::to_string(i), 3, "Math",
                                  {{"stability", 4.0 + 2.0 * i},
                                   {"difficulty", 5.0},
                                   {"repetitions", 2},
                                   {"last_review_date", day(-1 - i % 4)}}));
    // The exam goes straight into the store, so the rebuild has to come after it for the plan to
    // take it into account.
    quillet::testing::test_store().add_exam(
        {{"id", "final"},
         {"name", "Final"},
         {"subject", "Math"},
         {"exam_date", day(20)},
         {"importance", 3},
         {"topic_ids", Json::array({topics_[0], topics_[1], topics_[2], topics_[3]})},
         {"notes", ""},
         {"created_at", "2026-01-01T10:00:00"}});
    // The tests compare against the stored plan, so it has to exist before the first preview.
    api_.call("recalculate_schedule");
  }

  Json preview(const Json& changes) { return api_.call("preview_plan", args(changes)); }
};

TEST_F(PreviewTest, AnswersBothOutlooksOverThirtyDaysFromToday) {
  const Json answer = preview(Json{{"daily_goal_minutes", 50}});
  ASSERT_EQ(answer["success"], true) << answer.dump();
  for (const char* side : {"current", "preview"}) {
    const Json& o = answer[side];
    // Stops the test here on a wrong length, because the last day is read by index 29 just below.
    ASSERT_EQ(o["days"].size(), 30u) << side;
    EXPECT_EQ(o["days"][0]["date"], day(0));
    EXPECT_EQ(o["days"][29]["date"], day(29));
    // Summed from the single days, so that the 30-day totals are checked against the list they
    // should describe and not against fixed numbers.
    std::int64_t sessions = 0, minutes = 0;
    for (const Json& d : o["days"]) {
      for (const char* key : {"date", "minutes", "done_minutes", "sessions", "kind", "special", "cap", "over_goal"})
        EXPECT_TRUE(d.contains(key)) << side << " " << key;
      sessions += d["sessions"].get<std::int64_t>();
      minutes += d["minutes"].get<std::int64_t>();
    }
    EXPECT_EQ(o["reviews_30d"], sessions) << side;
    EXPECT_EQ(o["minutes_30d"], minutes) << side;
    ASSERT_EQ(o["exams"].size(), 1u);
    EXPECT_EQ(o["exams"][0]["exam_id"], "final");
    EXPECT_EQ(o["exams"][0]["name"], "Final");
    EXPECT_EQ(o["exams"][0]["exam_date"], day(20));
    EXPECT_TRUE(o["exams"][0]["readiness"].is_number_integer());
  }
  // The current side is the stored plan as get_workload and get_exams tell it.
  const Json workload = api_.call("get_workload", Json::array({day(0), day(29)}));
  // day(0) to day(29) includes both ends, the same 30 days the outlook covers, so the two lists
  // can be compared whole.
  EXPECT_EQ(answer["current"]["days"], workload["days"]);
  EXPECT_EQ(answer["current"]["exams"][0]["readiness"], api_.call("get_exams")[0]["readiness"]);
  // Without at least one planned review the sums and comparisons above would also hold for an
  // empty plan.
  EXPECT_GT(answer["current"]["reviews_30d"].get<int>(), 0);
  // The preview's days are judged against the changed goal.
  for (const Json& d : answer["preview"]["days"]) EXPECT_EQ(d["over_goal"], d["minutes"].get<int>() > 50);
}

// For each change: the preview equals the plan that making the change and rebuilding gives, and
// until then the user's file holds the same bytes and the same sessions.
TEST_F(PreviewTest, PreviewEqualsTheChangeMadeAndLeavesTheFileAlone) {
  // changes is what the preview is asked about; make does the same thing for real through the
  // ordinary calls. The two must describe the same change, or the final comparison of a case means
  // nothing.
  struct Case {
    const char* name;
    Json changes;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"retention", Json{{"desired_retention", 0.8}},
       [&] {
         api_.call("update_settings", args(Json{{"desired_retention", 0.8}}));
       }},
      {"goal and cap", Json{{"daily_goal_minutes", 30}, {"max_sessions_per_day", 1}},
       [&] {
         api_.call("update_settings", args(Json{{"daily_goal_minutes", 30}, {"max_sessions_per_day", 1}}));
       }},
      {"session length", Json{{"default_session_duration", 40}},
       [&] {
         api_.call("update_settings", args(Json{{"default_session_duration", 40}}));
         // This case asks for the rebuild itself after the setting is written, since the
         // comparison afterwards reads the stored plan.
         api_.call("recalculate_schedule");
       }},
      {"days off", Json{{"days_off", Json::array({day(2), day(3)})}},
       [&] {
         // The preview takes the free days as a bare list of dates, while the real change needs
         // one special date of type "off" for each.
         for (const std::string& d : {day(2), day(3)})
           api_.call("add_special_date", args(Json{{"name", "Day off"}, {"start_date", d}, {"date_type", "off"}}));
       }},
      {"priority", Json{{"topics", Json{{topics_[11], Json{{"priority", 1}}}}}},
       [&] {
         api_.call("update_topic", args(topics_[11], Json{{"priority", 1}}));
       }},
  };
  const std::filesystem::path file = quillet::testing::test_store().file();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three snapshots are taken anew for each case and before the preview, because the case
    // before has written to the file.
    const std::string bytes = file_bytes(file);
    const Json sessions = quillet::testing::test_store().get_all_sessions();
    const Json settings = api_.call("get_settings");
    const Json answer = preview(c.changes);
    ASSERT_EQ(answer["success"], true) << answer.dump();
    EXPECT_EQ(file_bytes(file), bytes);
    EXPECT_EQ(quillet::testing::test_store().get_all_sessions(), sessions);
    EXPECT_EQ(api_.call("get_settings"), settings);
    // A preview that ignored its changes would leave the file alone too; this makes sure that each
    // case really alters the outlook.
    EXPECT_NE(answer["preview"], answer["current"]);

    c.make();
    // An empty map of changes is a valid request. Its current side is the stored plan after the
    // real change, which is what the earlier preview promised.
    const Json made = preview(Json::object());
    EXPECT_EQ(made["current"], answer["preview"]);
    // Back to the fixture's plan for the next case.
    for (const Json& sd : api_.call("get_special_dates")) api_.call("delete_special_date", args(sd["id"]));
    // These values, the removed special dates and the priority below undo what the cases change. A
    // new case that touches another setting or topic needs its own value put back here, or the
    // cases after it start from a different plan.
    api_.call("update_settings", args(Json{{"desired_retention", 0.9},
                                           {"daily_goal_minutes", 120},
                                           {"max_sessions_per_day", 6},
                                           {"default_session_duration", 25}}));
    api_.call("update_topic", args(topics_[11], Json{{"priority", 3}}));
  }
}

TEST_F(PreviewTest, ALowerTargetPlansFewerReviewsAndDaysOffAreEmpty) {
  // A lower target lets recall fall further before a review is due, so intervals grow and fewer
  // reviews fit into 30 days; 0.95 works the other way.
  const Json lower = preview(Json{{"desired_retention", 0.75}});
  EXPECT_LT(lower["preview"]["reviews_30d"].get<int>(), lower["current"]["reviews_30d"].get<int>());
  const Json higher = preview(Json{{"desired_retention", 0.95}});
  EXPECT_GT(higher["preview"]["reviews_30d"].get<int>(), higher["current"]["reviews_30d"].get<int>());

  // Free the two busiest days of the current plan.
  Json days = lower["current"]["days"];
  // Sorts a copy of the days by falling session count, so the first two entries are the busiest.
  std::sort(days.begin(), days.end(), [](const Json& a, const Json& b) { return a["sessions"] > b["sessions"]; });
  const Json off = Json::array({days[0]["date"], days[1]["date"]});
  // The second busiest day has sessions, and so the first has too; freeing days that were already
  // empty would prove nothing.
  ASSERT_GT(days[1]["sessions"].get<int>(), 0);
  const Json answer = preview(Json{{"days_off", off}});
  for (const Json& d : answer["preview"]["days"])
    if (d["date"] == off[0] || d["date"] == off[1]) {
      EXPECT_EQ(d["sessions"], 0) << d.dump();
      EXPECT_EQ(d["minutes"], 0);
      EXPECT_EQ(d["kind"], "off");
    }
  // The reviews of the two freed days move to other days within the window and are not dropped, so
  // the total stays the same.
  EXPECT_EQ(answer["preview"]["reviews_30d"], answer["current"]["reviews_30d"]);
}

TEST_F(PreviewTest, RefusesChangesTheSettingsOrThePlanWouldNotTake) {
  const std::filesystem::path file = quillet::testing::test_store().file();
  const std::string bytes = file_bytes(file);
  // Each change is paired with a part of the error it must give. The cases for a bad priority and
  // for a name use t-T1, a topic the fixture made, so that the refusal comes from the field and
  // not from an unknown id. 2026-02-30 is no calendar day, while 3000-01-01 is a real one that
  // lies too far ahead.
  const std::pair<Json, const char*> cases[] = {
      {Json("desired_retention"), "must be a map"},
      {Json{{"user_name", "Alex"}}, "'user_name' is not a change a preview can show"},
      {Json{{"max_sessions_per_day", -1}}, "max_sessions_per_day"},
      {Json{{"daily_goal_minutes", "lots"}}, "daily_goal_minutes"},
      {Json{{"default_session_duration", 0}}, "default_session_duration"},
      {Json{{"memory_weights", Json::array({1, 2})}}, "memory_weights"},
      {Json{{"days_off", day(3)}}, "days_off must be a list"},
      {Json{{"days_off", Json::array({"2026-02-30"})}}, "2026-02-30"},
      {Json{{"days_off", Json::array({"3000-01-01"})}}, "a hundred years"},
      {Json{{"topics", Json{{"t-nobody", Json{{"priority", 1}}}}}}, "no topic has the id t-nobody"},
      {Json{{"topics", Json{{"t-T1", Json{{"priority", "high"}}}}}}, "priority"},
      {Json{{"topics", Json{{"t-T1", Json{{"name", "Renamed"}}}}}}, "a topic's name cannot be previewed"},
      {Json{{"topics", Json::array()}}, "topics must be a map"},
  };
  for (const auto& [changes, error] : cases) {
    const Json answer = preview(changes);
    EXPECT_EQ(answer["success"], false) << changes.dump();
    EXPECT_THAT(answer.value("error", ""), ::testing::HasSubstr(error)) << changes.dump();
    // A refused change must not come with a half-made outlook that a caller could show.
    EXPECT_FALSE(answer.contains("preview")) << changes.dump();
  }
  // Checked once after the loop, which covers all the refusals together.
  EXPECT_EQ(file_bytes(file), bytes);
}

}  // namespace
}  // namespace quillet::api::testing

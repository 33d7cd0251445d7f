// Settings through the API, and the start-at-login entry.
#include <gtest/gtest.h>

#include <fstream>

#include "backend/api/api.h"
#include "backend/autostart/autostart.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace quillet::api {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;

// Wraps one value as the positional argument list that api.call takes. Json::array keeps the outer
// level a list even when its only member is an object.
Json args(Json v) { return Json::array({std::move(v)}); }

// Two facts are kept apart here: auto_start is the stored wish, auto_start_actual tells whether
// the entry file exists at the time of the read.
TEST_F(DataTest, GetSettingsCarriesTheRealAutostartState) {
  API api{test_store()};
  Json s = api.call("get_settings");
  // The count pins the whole answer, so a setting that is added or dropped has to be changed here
  // too. back() reads the last member, where false is expected while no entry exists.
  EXPECT_EQ(s.size(), 14u);
  EXPECT_EQ(s["auto_start_actual"], false);
  EXPECT_EQ(s.back(), false);

  // One call has two effects: the setting is stored and the entry file is written. The next checks
  // look at both, and at the file itself rather than at the answer alone.
  Json r = api.call("update_settings", args({{"auto_start", true}}));
  EXPECT_EQ(r["success"], true);
  EXPECT_EQ(r["settings"]["auto_start"], true);
  EXPECT_FALSE(r["settings"].contains("auto_start_actual"));  // storage alone
  EXPECT_TRUE(std::filesystem::exists(autostart::entry_path()));
  EXPECT_EQ(api.call("get_settings")["auto_start_actual"], true);

  std::filesystem::remove(autostart::entry_path());  // removed by other means
  // With the file gone the stored setting stays true and only the actual state turns false. A read
  // must neither rewrite the setting nor put the entry back.
  s = api.call("get_settings");
  EXPECT_EQ(s["auto_start"], true);
  EXPECT_EQ(s["auto_start_actual"], false);
}

// The setting accepts values of other types, and the entry follows their truth: empty or zero
// values and null disable, the rest enable. The text "false" is not empty, so it enables, and [0]
// enables because the list has a member, whatever that member is.
TEST_F(DataTest, AutostartFollowsTheTruthOfTheValue) {
  API api{test_store()};
  const std::pair<Json, bool> cases[] = {{true, true},
                                         {"false", true},
                                         {1, true},
                                         {false, false},
                                         {nullptr, false},
                                         {0, false},
                                         {"", false},
                                         {Json::array(), false},
                                         {Json::object(), false},
                                         {Json::array({0}), true}};
  // The entry carries over from case to case, so the order matters: false has to remove the entry
  // that 1 left behind, and [0] at the end has to create it again.
  for (const auto& [value, enabled] : cases) {
    api.call("update_settings", args({{"auto_start", value}}));
    EXPECT_EQ(autostart::is_autostart_enabled(), enabled) << value.dump();
  }
}

TEST_F(DataTest, UpdateSettingsStoresAnyKeyAndMarkTutorialDone) {
  API api{test_store()};
  // Keys are not limited to a known set; both come back in the answer's settings as they were
  // sent.
  Json r = api.call("update_settings", args({{"user_name", "Ada"}, {"theme", "calm"}}));
  EXPECT_EQ(r["settings"]["user_name"], "Ada");
  EXPECT_EQ(r["settings"]["theme"], "calm");
  // A change without members is still a success, not a missing argument.
  EXPECT_EQ(api.call("update_settings", args(Json::object()))["success"], true);
  // The answer is compared whole, so it may hold nothing besides success. The second call must
  // answer the same, since the tutorial may already be marked as done.
  EXPECT_EQ(api.call("mark_tutorial_done"), (Json{{"success", true}}));
  EXPECT_EQ(api.call("mark_tutorial_done"), (Json{{"success", true}}));
  EXPECT_EQ(api.call("get_settings")["first_run"], false);
}

TEST_F(DataTest, AutostartEntryNamesThisProgramQuoted) {
  ASSERT_TRUE(autostart::set_autostart(true));
  ASSERT_TRUE(autostart::set_autostart(true));  // twice is fine
  std::ifstream in(autostart::entry_path());
  // Reads the whole file as one text, so the searches below can include line ends.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The newlines on both sides make this match a complete line: nothing may follow the path.
  // get_exe_path is used as it stands, so any quoting in the line is already part of what it
  // returns.
  EXPECT_NE(text.find("\nExec=" + autostart::get_exe_path() + "\n"), std::string::npos);
  EXPECT_TRUE(autostart::set_autostart(false));
  EXPECT_TRUE(autostart::set_autostart(false));  // nothing to remove is no failure
  EXPECT_FALSE(autostart::is_autostart_enabled());
  // An entry another tool wrote counts as enabled.
  std::filesystem::create_directories(autostart::entry_path().parent_path());
  { std::ofstream(autostart::entry_path()) << "[Desktop Entry]\nExec=/elsewhere\n"; }
  // The Exec line names another program and the entry still counts, so the check must not depend
  // on its target. The temporary stream is closed at the end of its statement, which puts the text
  // on disk before this read.
  EXPECT_TRUE(autostart::is_autostart_enabled());
}

TEST(Autostart, ExecQuotingFollowsDesktopEntryRules) {
  // Read these without the C++ escapes. A percent sign is doubled, since a single one starts a
  // field code. A dollar sign, backtick or double quote gets two backslashes in front, and one
  // backslash becomes four, because the Exec quoting and the string escaping of the file format
  // each apply in turn.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/quillet", "\"/usr/bin/quillet\""}, {"/home/a b/quillet", "\"/home/a b/quillet\""},
      {"/opt/100%/q", "\"/opt/100%%/q\""},          {"/x/$HOME/`q`", "\"/x/\\\\$HOME/\\\\`q\\\\`\""},
      {"/x/\"q\"", "\"/x/\\\\\"q\\\\\"\""},         {"/x\\y", "\"/x\\\\\\\\y\""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(autostart::desktop_exec_quote(in), out) << in;
}

}  // namespace
}  // namespace quillet::api

namespace quillet::api {
namespace {

TEST_F(DataTest, OnlyThePlanningSettingsRebuildThePlan) {
  // Pins today before the API is built, so the expected number of planned sessions does not depend
  // on the day the test runs.
  ScopedFixedClock clock("2026-03-02");
  API api{test_store()};
  // default_session_duration does not rebuild, although it concerns sessions; the retention
  // target, the daily goal and the daily maximum do.
  const std::pair<Json, bool> cases[] = {
      {{{"default_session_duration", 30}}, false}, {{{"user_name", "Ada"}}, false},
      {{{"desired_retention", 0.85}}, true},       {{{"daily_goal_minutes", 90}}, true},
      {{{"max_sessions_per_day", 4}}, true},
  };
  for (const auto& [change, rebuilds] : cases) {
    // Sessions planned by the case before would be counted again below, so each case starts from
    // an empty store.
    test_store().clear_all_data();
    Json t = {{"id", "t"},
              {"name", "Algebra"},
              {"subject", "Math"},
              {"priority", 3},
              {"description", ""},
              {"color", "#337EA9"},
              {"ease_factor", 2.5},
              {"interval", 1},
              {"repetitions", 0},
              {"next_review_date", nullptr},
              {"session_duration", nullptr},
              {"created_at", "2026-01-01T00:00:00"}};
    // Stored directly instead of through add_topic of the API, so that sessions found afterwards
    // come from the settings change alone.
    test_store().add_topic(t);
    api.call("update_settings", Json::array({change}));
    // A rebuild gives this one new topic two sessions; without a rebuild the store still has none.
    EXPECT_EQ(test_store().get_all_sessions().size(), rebuilds ? 2u : 0u) << change.dump();
  }
}

}  // namespace
}  // namespace quillet::api

namespace quillet::api {
namespace {

TEST_F(DataTest, PlanningNumbersThatAreNotWholeAreRefusedAndNothingIsStored) {
  API api{test_store()};
  for (const char* key : {"max_sessions_per_day", "daily_goal_minutes", "default_session_duration"}) {
    // Counted anew for each key, because a refused call adds one error record and the records add
    // up over the loop.
    const int before = dir_.error_records();
    // A valid user_name travels with the bad number. If values were written one by one, the name
    // could be stored before the number is refused.
    EXPECT_THROW(api.call("update_settings", Json::array({{{key, "abc"}, {"user_name", "Ada"}}})), std::exception)
        << key;
    EXPECT_EQ(dir_.error_records(), before + 1) << key;
    EXPECT_EQ(test_store().get_settings()["user_name"], "") << key;  // nothing of the call was stored
  }
  // Values that read as whole numbers are stored unchanged.
  Json r = api.call("update_settings", Json::array({{{"daily_goal_minutes", "90"}, {"max_sessions_per_day", 4.0}}}));
  // The text "90" stays text and 4.0 stays a real: the check reads them as whole numbers but does
  // not convert what is stored.
  EXPECT_EQ(r["settings"]["daily_goal_minutes"], "90");
  EXPECT_EQ(r["settings"]["max_sessions_per_day"], 4.0);
  // The rebuild has to cope with both stored forms, not only with plain integers.
  EXPECT_NO_THROW(api.call("recalculate_schedule"));
}

}  // namespace
}  // namespace quillet::api

namespace quillet::api {
namespace {

// Calendar settings a reader would take as "none" or the default are refused, and nothing of
// the call is stored.
TEST_F(DataTest, CalendarSettingsOutOfTheirRangeAreRefused) {
  API api{quillet::testing::test_store()};
  // The alarm must be a whole number, so "15" and 2.5 fail, and -1 and 10081 lie outside its
  // range. The busy hours must be a number above 0 and below 25; text is refused there as well.
  const Json refused[] = {
      {{"calendar_alarm_minutes", "15"}}, {{"calendar_alarm_minutes", -1}}, {{"calendar_alarm_minutes", 10081}},
      {{"calendar_alarm_minutes", 2.5}},  {{"busy_reduced_hours", 0}},      {{"busy_reduced_hours", 25}},
      {{"busy_reduced_hours", "6"}},
  };
  for (Json change : refused) {
    // The loop variable is a copy, so the const list stays as it is. The name is the marker that
    // shows whether part of a refused call was stored.
    change["user_name"] = "Ada";
    EXPECT_THROW(api.call("update_settings", Json::array({change})), Failure) << change.dump();
    EXPECT_EQ(quillet::testing::test_store().get_settings()["user_name"], "") << change.dump();
  }
  // Zero is a valid alarm although it is refused for the hours, and the hours may be fractional
  // although the alarm may not.
  Json r = api.call("update_settings", Json::array({{{"calendar_alarm_minutes", 0}, {"busy_reduced_hours", 4.5}}}));
  EXPECT_EQ(r["settings"]["calendar_alarm_minutes"], 0);
  EXPECT_EQ(r["settings"]["busy_reduced_hours"], 4.5);
  // Null is accepted for both keys, and the alarm is kept as null rather than replaced by a
  // number.
  r = api.call("update_settings",
               Json::array({{{"calendar_alarm_minutes", nullptr}, {"busy_reduced_hours", nullptr}}}));
  EXPECT_TRUE(r["settings"]["calendar_alarm_minutes"].is_null());
}

}  // namespace
}  // namespace quillet::api

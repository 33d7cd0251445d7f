// `quillet call` as a user's script drives it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backend/database/database.h"
#include "backend/version/version.h"
#include "support/records.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet {
namespace {

using quillet::testing::test_store;

using quillet::testing::run_process;
using quillet::testing::TempDataDir;

// Each call starts a new process, so nothing but the files in the data folder carries over from
// one to the next. With init false the folder is not prepared, and the program must cope with a
// first start.
struct CallTest : ::testing::Test {
  TempDataDir dir{/*init=*/false};
  std::vector<std::string> env() const {
    // Both variables point into the temporary folder, so the program does not work on the data of
    // the user who runs the tests.
    return {"APPDATA=" + dir.root().string(), "XDG_CONFIG_HOME=" + (dir.root() / "config").string()};
  }
  testing::ProcessResult call(std::vector<std::string> args) {
    args.insert(args.begin(), {QUILLET_BINARY, "call"});
    return run_process(args, env());
  }
};

TEST_F(CallTest, FreshDataFolderAnswersTheDefaults) {
  auto r = call({"get_settings"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json s = Json::parse(r.out);
  // A new setting changes this count, which is a reminder to check its default here as well.
  EXPECT_EQ(s.size(), 14u);
  EXPECT_EQ(s["daily_goal_minutes"], 120);
  EXPECT_EQ(s["new_cards_per_day"], 20);
  EXPECT_EQ(s["auto_start_actual"], false);
  // Even a call that only reads creates the database on first use.
  EXPECT_TRUE(std::filesystem::exists(dir.db_path()));
}

TEST_F(CallTest, ArgumentsAreJsonValues) {
  // The name with ë must survive the command line, the database and the JSON output unchanged.
  auto r = call({"update_settings", R"({"user_name": "Zoë"})"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["settings"]["user_name"], "Zoë");
  auto bad = call({"update_settings", "{not json"});
  // An argument that does not parse ends with 2, like an unknown operation, because nothing was
  // run.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("not a JSON value"), std::string::npos);
}

// Status 2 means the call never reached an operation and leaves no record; status 1 means the
// operation ran and failed, with one record that names it.
TEST_F(CallTest, ExitStatusTellsUnknownFromFailed) {
  auto unknown = call({"no_such_operation"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown operation"), std::string::npos);
  EXPECT_EQ(dir.error_records(), 0);

  auto failed = call({"update_settings", "[1, 2]"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("update_settings failed"), std::string::npos);
  EXPECT_EQ(dir.error_records(), 1);
  EXPECT_NE(dir.error_log().find("\u2014 api.update_settings\n"), std::string::npos);
}

TEST_F(CallTest, NotADatabaseIsReportedAndLeftAlone) {
  // The fixture leaves the folder unmade, so it has to exist before the file can be written into
  // it.
  std::filesystem::create_directories(dir.data_dir());
  { std::ofstream(dir.db_path(), std::ios::binary) << "PK\x03\x04 a zip file, say"; }
  auto r = call({"get_settings"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open the database"), std::string::npos) << r.err;
  EXPECT_EQ(dir.error_records(), 1);
  // The failure comes while the database is opened, before the operation, so the record carries
  // the startup heading and not the operation's name.
  EXPECT_NE(dir.error_log().find("\u2014 startup crash\n"), std::string::npos);
  std::ifstream in(dir.db_path(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The file must be unchanged byte for byte: the program may neither replace nor initialise
  // something that is not its database.
  EXPECT_EQ(ss.str(), "PK\x03\x04 a zip file, say");
}

TEST_F(CallTest, VersionAndHelp) {
  auto v = run_process({QUILLET_BINARY, "--version"}, env());
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find(version::APP_VERSION), std::string::npos);
  auto h = run_process({QUILLET_BINARY, "--help"}, env());
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("call"), std::string::npos);
}

// A day off saved from the command line replans the study days and moves a workout, with the
// program's clock fixed at Mon 2 Mar 2026.
TEST_F(CallTest, ADayOffClearsItsDaysOfSessionsAndWorkouts) {
  ASSERT_EQ(call({"get_settings"}).status, 0);  // creates the database
  for (const char* name : {"Algebra", "Biology", "Chemistry", "Drawing"}) {
    Json topic = {{"id", name},
                  {"name", name},
                  {"subject", "S"},
                  {"priority", 3},
                  {"description", ""},
                  {"color", "#337EA9"},
                  {"ease_factor", 2.5},
                  {"interval", 1},
                  {"repetitions", 0},
                  {"next_review_date", nullptr},
                  {"session_duration", nullptr},
                  {"created_at", "2026-01-01T10:00:00"}};
    // Written straight to the store, so no sessions are planned yet; recalculate_schedule below
    // makes the first plan.
    test_store().add_topic(topic);
  }
  // The workout lies on 4 March, in the middle of the days off set later.
  test_store().add_fitness_sport(quillet::testing::sport_record("run", "Running", {{"created_at", "x"}}));
  test_store().add_fitness_workout({{"id", "w"},
                                    {"sport_id", "run"},
                                    {"name", "Long run"},
                                    {"scheduled_date", "2026-03-04"},
                                    {"scheduled_time", nullptr},
                                    {"duration", 60},
                                    {"status", "planned"},
                                    {"notes", ""},
                                    {"created_at", "x"}});
  // Runs the program under faketime, which must be installed, so "today" is fixed for the child.
  // The test process keeps its real clock and only compares dates as text.
  auto on_march_2 = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"faketime", "2026-03-02 09:00:00", QUILLET_BINARY, "call"});
    return run_process(args, env());
  };
  auto sessions_from_3_to_5 = [] {
    int n = 0;
    for (const Json& s : test_store().get_all_sessions()) {
      const std::string d = s["scheduled_date"];
      // ISO dates sort as text in the order of time, so plain string comparison is enough; both
      // ends count.
      n += d >= "2026-03-03" && d <= "2026-03-05";
    }
    return n;
  };

  auto r = on_march_2({"recalculate_schedule"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out), (Json{{"success", true}}));
  // There must be sessions on these days first, or the zero expected afterwards would prove
  // nothing.
  ASSERT_GT(sessions_from_3_to_5(), 0);

  r = on_march_2({"add_special_date",
                  R"({"name": "Trip", "start_date": "2026-03-03", "end_date": "2026-03-05", "date_type": "off"})"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json answer = Json::parse(r.out);
  EXPECT_EQ(answer["success"], true);
  // Shows that the fixed clock reached the program, on which the dates below depend.
  EXPECT_EQ(answer["special_date"]["created_at"].get<std::string>().substr(0, 10), "2026-03-02");
  EXPECT_EQ(answer["workouts_moved"], 1);
  EXPECT_EQ(sessions_from_3_to_5(), 0);
  // The trip covers 3 to 5 March, so the workout of the 4th lands on the 6th, the first day after
  // it.
  EXPECT_EQ(test_store().get_all_fitness_workouts()[0]["scheduled_date"], "2026-03-06");
  EXPECT_EQ(test_store().get_all_sessions().size(), 8u);

  r = on_march_2({"deep_refresh"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Empty lists mean that the refresh found nothing to report or repair after the day off had
  // moved sessions and workout.
  EXPECT_EQ(Json::parse(r.out), Json::parse(R"({"ok": true, "report": [], "problems": []})"));
  EXPECT_EQ(dir.error_records(), 0);
}

}  // namespace
}  // namespace quillet

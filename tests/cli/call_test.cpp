// `quillet call` as a user's script drives it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace quillet {
namespace {

using quillet::testing::run_process;
using quillet::testing::TempDataDir;

struct CallTest : ::testing::Test {
  TempDataDir dir{/*init=*/false};
  std::vector<std::string> env() const {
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
  EXPECT_EQ(s.size(), 13u);
  EXPECT_EQ(s["daily_goal_minutes"], 120);
  EXPECT_EQ(s["auto_start_actual"], false);
  EXPECT_TRUE(std::filesystem::exists(dir.db_path()));
}

TEST_F(CallTest, ArgumentsAreJsonValues) {
  auto r = call({"update_settings", R"({"user_name": "Zoë"})"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["settings"]["user_name"], "Zoë");
  auto bad = call({"update_settings", "{not json"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("not a JSON value"), std::string::npos);
}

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
  std::filesystem::create_directories(dir.data_dir());
  { std::ofstream(dir.db_path(), std::ios::binary) << "PK\x03\x04 a zip file, say"; }
  auto r = call({"get_settings"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open the database"), std::string::npos) << r.err;
  EXPECT_EQ(dir.error_records(), 1);
  EXPECT_NE(dir.error_log().find("\u2014 startup crash\n"), std::string::npos);
  std::ifstream in(dir.db_path(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "PK\x03\x04 a zip file, say");
}

TEST_F(CallTest, VersionAndHelp) {
  auto v = run_process({QUILLET_BINARY, "--version"}, env());
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find("1.3.0"), std::string::npos);
  auto h = run_process({QUILLET_BINARY, "--help"}, env());
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("call"), std::string::npos);
}

}  // namespace
}  // namespace quillet

// Imports and backups cut short by SIGKILL in a real process, and the start-up backup.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "support/records.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet {
namespace {

using quillet::testing::test_store;

namespace fs = std::filesystem;
namespace db = quillet::database;
using quillet::testing::run_process;
using quillet::testing::TempDataDir;

// Test process and child processes share one data folder: the tests store records through
// test_store(), run the real program against the same folder by way of APPDATA, and then read back
// what it left. A halt point passed to call() makes the child stop there, while a call without one
// runs to its end.
struct CrashTest : ::testing::Test {
  TempDataDir dir;
  api::API api{test_store()};

  std::vector<std::string> env(const std::string& halt = "") const {
    std::vector<std::string> e = {"APPDATA=" + dir.root().string(),
                                  "XDG_CONFIG_HOME=" + (dir.root() / "config").string()};
    // Left unset for an empty name, so the ordinary calls in the same test run through.
    if (!halt.empty()) e.push_back("QUILLET_TEST_HALT_AT=" + halt);
    return e;
  }
  testing::ProcessResult call(const std::vector<std::string>& args, const std::string& halt = "") {
    std::vector<std::string> argv = {QUILLET_BINARY, "call"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, env(halt));
  }
  // Topics "<prefix>0".. with two sessions each.
  void store(const std::string& prefix, int topics) {
    // Topics, sessions and the setting go in under one transaction, committed before any child
    // starts.
    db::WriteTransaction tx(test_store());
    for (int i = 0; i < topics; ++i) {
      std::string id = prefix + std::to_string(i);
      Json t = quillet::testing::topic_record(id, "Topic " + id);
      test_store().add_topic(t);
      for (int k = 0; k < 2; ++k)
        test_store().add_session(
            quillet::testing::session_record(id + "-s" + std::to_string(k), id, "2026-03-1" + std::to_string(k)));
    }
    // The prefix doubles as the user name, so a settings check also tells which data set is in
    // place.
    test_store().update_settings({{"user_name", prefix}});
    tx.commit();
  }
  Json content() {
    test_store().close_thread_connection();  // read what the file holds now
    Json doc = api.call("export_data");
    // The export time differs between two exports of the same data and would make the comparison
    // in the tests fail.
    doc.erase("exported_at");
    return doc;
  }
  fs::path backups() const { return dir.data_dir() / "backups"; }
};

TEST_F(CrashTest, AnImportKilledAnywhereLeavesThePreviousData) {
  store("new-", 40);
  const std::string document = api.call("export_data").dump();
  test_store().clear_all_data();
  store("old-", 25);
  const Json before = content();
  const std::string argument = Json(document).dump();  // the text, as one JSON string argument
  ASSERT_LT(argument.size(), 120000u);                 // one command-line argument holds at most 128 KiB

  // The old data is not stored again between rounds: each kill has to leave it whole, which is
  // also the starting state of the next round.
  for (const char* point : {"import-safety-copy", "import-cleared", "import-half", "import-commit"}) {
    SCOPED_TRACE(point);
    auto killed = call({"import_data", argument}, point);
    EXPECT_EQ(killed.status, -1) << "the process was not killed: " << killed.out << killed.err;
    EXPECT_EQ(content(), before);
  }
  // The file is sound afterwards: a whole import still lands.
  auto done = call({"import_data", argument});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(Json::parse(done.out)["topics"], 40);
  // The topic count comes from the import's own answer; this reads the file again and shows that
  // the settings were replaced too, from "old-" to "new-".
  EXPECT_EQ(content()["settings"]["user_name"], "new-");
}

TEST_F(CrashTest, ABackupKilledHalfWayLeavesNoFileUnderTodaysName) {
  store("t", 30);
  auto killed = call({"auto_backup"}, "backup-half-written");
  EXPECT_EQ(killed.status, -1) << killed.out << killed.err;
  // The date of the child's clock: the test runs on the real one too.
  const fs::path today = backups() / ("quillet-backup-" + today_string() + ".json");
  EXPECT_FALSE(fs::exists(today));
  int partial = 0;
  for (const auto& e : fs::directory_iterator(backups()))
    partial += e.path().filename().string().rfind(".quillet-partial-", 0) == 0;
  // Exactly one partial file shows that the kill came after writing had begun, not before the
  // backup started.
  EXPECT_EQ(partial, 1);

  auto next = call({"auto_backup"});
  ASSERT_EQ(next.status, 0) << next.err;
  ASSERT_TRUE(fs::exists(today));
  std::ifstream in(today);
  std::stringstream text;
  text << in.rdbuf();
  Json written = Json::parse(text.str());
  EXPECT_EQ(written["topics"].size(), 30u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(backups())) names.push_back(e.path().filename().string());
  // Comparing the whole list of names also rejects any other leftover file.
  EXPECT_EQ(names, std::vector<std::string>{today.filename().string()});  // the abandoned part is gone
}

TEST_F(CrashTest, ServeMakesTheStartUpBackupAndCallDoesNot) {
  auto version = call({"get_version"});
  ASSERT_EQ(version.status, 0);
  // Even the folder is absent, so the backup found further down can only come from serve.
  EXPECT_FALSE(fs::exists(backups()));

  testing::ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"}, env());
  ASSERT_TRUE(server.wait_for_line("index.html#token=", 60));
  const fs::path today = backups() / ("quillet-backup-" + today_string() + ".json");
  // The backup may appear after the address line is printed, so the test polls for up to 300 × 100
  // ms, about 30 seconds, and goes on as soon as the file exists.
  for (int i = 0; i < 300 && !fs::exists(today); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(fs::exists(today));
  server.stop();
}

}  // namespace
}  // namespace quillet

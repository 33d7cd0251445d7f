// check_update, skip_update and download_update through the API object, with the build's
// addresses sent to a local HTTPS server by the test seam.
#include <gtest/gtest.h>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "backend/version/version.h"
#include "common/dates.h"
#include "updater/update_server.h"

namespace quillet {
namespace {

using quillet::testing::test_store;

// Drives the update calls of the API object the way a caller would, on a fresh store and a local
// server. SetUp points the updater at that server through environment variables and offers 1.4.0,
// so they have to be set before the first call. An automatic check reads and writes the stamp
// update_last_check in the settings and respects update_skipped; a manual one passes by both.
// Tests that depend on the time fix the clock first.
struct CheckUpdateTest : testing::DataTest {
  testing::UpdateServer server;
  api::API api{test_store()};
  void SetUp() override {
    for (const auto& entry : server.seam()) {
      // Splits at the first '=', so a value may contain further ones.
      auto eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    ::setenv("XDG_CACHE_HOME", (dir_.root() / "cache").c_str(), 1);
    offer("1.4.0");
  }
  // The environment belongs to the whole process, so what SetUp sets is removed by name here; a
  // variable added there would otherwise leak into later tests.
  void TearDown() override {
    ::unsetenv("QUILLET_UPDATE_RESOLVE");
    ::unsetenv("QUILLET_UPDATE_CA");
    ::unsetenv("XDG_CACHE_HOME");
  }
  // Replaces the manifest. The address uses the real host name, which the seam sends to the local
  // server.
  void offer(const std::string& version) {
    server.answer_json("/updates.json",
                       {{"version", version},
                        {"assets",
                         {{"quillet-" + version + "-Linux.tar.gz",
                           {{"url", "https://downloads.quillet.app/q.tar.gz"}, {"sha256", std::string(64, 'a')}}}}}});
  }
  std::string stamp() { return test_store().get_settings()["update_last_check"]; }
  Json check(bool manual) { return api.call("check_update", Json::array({manual})); }
};

TEST_F(CheckUpdateTest, AutomaticChecksAreRateLimitedByTheStamp) {
  {
    ScopedFixedClock clock(LocalDateTime{*parse_date("2026-12-20"), 9, 0, 0, 0});
    Json first = check(false);
    EXPECT_EQ(first["available"], true);
    EXPECT_EQ(first["source"], "site");
    EXPECT_EQ(stamp(), "2026-12-20T09:00:00");
  }
  {
    ScopedFixedClock clock(LocalDateTime{*parse_date("2026-12-20"), 9, 10, 0, 0});
    EXPECT_EQ(check(false), Json({{"available", false}, {"reason", "checked recently"}}));
    EXPECT_EQ(server.requests().size(), 1u);    // no network access
    EXPECT_EQ(check(true)["available"], true);  // a manual check goes out at once...
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(stamp(), "2026-12-20T09:00:00");  // ...and leaves the stamp alone
  }
  struct Case {
    const char* stamp;
    int hour, minute;
    bool recent;
  };
  // The limit is six hours, with the end excluded: from 09:00, 14:59 is 5 h 59 min and still
  // recent, while 15:00 is exactly six hours and goes out. A stamp that cannot be read as a date
  // does not hold a check back.
  const Case cases[] = {
      {"2026-12-20T09:00:00", 14, 59, true}, {"2026-12-20T09:00:00", 15, 0, false},
      {"2026-12-20", 5, 59, true},  // a bare date is that day's midnight
      {"2026-12-19", 9, 0, false},           {"2026-12-21T08:00:00.5", 9, 0, true},  // a stamp in the future is recent
      {"not a date", 9, 0, false},           {"", 9, 0, false},
  };
  for (const auto& c : cases) {
    // Written anew in each round, because a check that goes out puts its own stamp in place of the
    // last case's.
    test_store().update_settings(Json{{"update_last_check", c.stamp}});
    ScopedFixedClock clock(LocalDateTime{*parse_date("2026-12-20"), c.hour, c.minute, 0, 0});
    EXPECT_EQ(check(false)["reason"] == "checked recently", c.recent) << c.stamp << " at " << c.hour << ":" << c.minute;
  }
}

TEST_F(CheckUpdateTest, SkippedVersionSilencesOnlyAutomaticChecks) {
  EXPECT_EQ(api.call("skip_update", Json::array({"1.4.0"})), Json({{"success", true}}));
  EXPECT_EQ(test_store().get_settings()["update_skipped"], "1.4.0");
  EXPECT_EQ(check(false), Json({{"available", false}, {"reason", "skipped by user"}}));
  EXPECT_EQ(check(true)["available"], true);
  offer("1.4.1");
  // The automatic check above has left a stamp, so without clearing it the next one would answer
  // "checked recently" before seeing 1.4.1.
  test_store().update_settings(Json{{"update_last_check", ""}});
  EXPECT_EQ(check(false)["version"], "1.4.1");
}

TEST_F(CheckUpdateTest, UnreachableReleaseHostAnswersOfflineAndStillStamps) {
  // Drops the manifest from SetUp while the server keeps running, so the failure is an HTTP error
  // and not a refused connection.
  server.clear();
  ScopedFixedClock clock(LocalDateTime{*parse_date("2026-12-20"), 9, 0, 0, 0});
  EXPECT_EQ(
      check(false),
      Json({{"available", false}, {"reason", "offline"}, {"error", "http_error"}, {"current", version::APP_VERSION}}));
  // Stamping a failed check too keeps automatic checks from asking an unreachable host again at
  // once.
  EXPECT_EQ(stamp(), "2026-12-20T09:00:00");
}

TEST_F(CheckUpdateTest, DownloadUpdateKeepsTheVerifiedFileInTheUsersCache) {
  std::string body = "package bytes";
  auto source = server.dir() / "p";
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // sha256_of reads it.
  std::ofstream(source) << body;
  server.route("/q.deb", Json{{"file", source.string()}});
  std::string digest = updater::sha256_of(source);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);  // no file manager to show it in
  // Copied into a string because the setenv that follows may invalidate the pointer from getenv.
  // With PATH emptied of real folders, no helper program can be found and started during the
  // download.
  std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  Json r = api.call("download_update", Json::array({"https://downloads.quillet.app/q.deb", digest}));
  ::setenv("PATH", saved_path.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["path"], (dir_.root() / "cache" / "Quillet-update" / "q.deb").string());
  EXPECT_EQ(api.call("download_update", Json::array({"https://downloads.quillet.app/q.deb"}))["error"],
            "refused: this release publishes no SHA-256 to verify against");
  // Refusing a download without a digest is an ordinary answer and must not leave a record in the
  // error log.
  EXPECT_EQ(dir_.error_records(), 0);
}

}  // namespace
}  // namespace quillet

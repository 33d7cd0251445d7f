// A few days of study driven through `quillet call`, as a user's script would, with the date
// set by faketime.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "test_paths.h"

namespace quillet {
namespace {

using quillet::testing::run_process;
using quillet::testing::TempDataDir;

struct StudyCallTest : ::testing::Test {
  TempDataDir dir{/*init=*/false};

  // Runs one operation on the given day; a failed call answers null and keeps its status.
  Json call(const std::string& date, std::vector<std::string> args, int* status = nullptr) {
    args.insert(args.begin(), {"faketime", date + " 09:00:00", QUILLET_BINARY, "call"});
    auto r = run_process(args, {"APPDATA=" + dir.root().string(), "XDG_CONFIG_HOME=" + (dir.root() / "c").string()});
    if (status) *status = r.status;
    if (r.status != 0) {
      if (!status) ADD_FAILURE() << args[4] << " failed: " << r.err;
      return nullptr;
    }
    return Json::parse(r.out);
  }
};

TEST_F(StudyCallTest, PlanReviewSkipAndCountAcrossThreeDays) {
  Json algebra = call("2026-03-02", {"add_topic", R"({"name": "Algebra", "subject": "Math", "priority": 1})"});
  ASSERT_EQ(algebra["success"], true);
  EXPECT_EQ(algebra["topic"]["color"], "#337EA9");
  Json essays = call("2026-03-02", {"add_topic", R"({"name": "Essays", "subject": "English"})"});
  EXPECT_EQ(essays["topic"]["color"], "#9065B0");
  EXPECT_EQ(call("2026-03-02", {"get_today_sessions"}), Json::array());

  // The next day both first sessions are due, explained, in storage order.
  Json today = call("2026-03-03", {"get_today_sessions"});
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0]["topic_name"], "Algebra");
  EXPECT_EQ(today[1]["topic_name"], "Essays");
  EXPECT_EQ(today[0]["why"], "First session \u2014 starts the memory clock for this topic");

  Json done = call("2026-03-03", {"complete_session", today[0]["id"].dump(), "7", "\"fine\""});
  EXPECT_EQ(done["success"], true);
  EXPECT_EQ(done["new_interval"], 4);
  EXPECT_EQ(done["level"], "Learning");
  EXPECT_EQ(done["stability"], 3.7);
  EXPECT_GT(done["next_review"].get<std::string>(), "2026-03-03");

  Json skipped = call("2026-03-03", {"skip_session", today[1]["id"].dump()});
  EXPECT_EQ(skipped["success"], true);
  EXPECT_GT(skipped["rescheduled_to"].get<std::string>(), "2026-03-03");

  Json stats = call("2026-03-03", {"get_stats"});
  EXPECT_EQ(stats, (Json{{"streak", 0},
                         {"today_all_done", false},
                         {"total_completed", 1},
                         {"today_completed", 1},
                         {"today_scheduled", 2},
                         {"total_topics", 2},
                         {"mastered_topics", 0}}));

  // A day later the skipped session does not count against yesterday.
  stats = call("2026-03-04", {"get_stats"});
  EXPECT_EQ(stats["streak"], 1);
  EXPECT_EQ(stats["today_completed"], 0);
  Json topics = call("2026-03-04", {"get_topics"});
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0]["name"], "Algebra");
  EXPECT_EQ(topics[0]["retention"], 97);  // one day after a first Good review
  EXPECT_EQ(topics[1]["level"], "New");

  // A rating that is no number fails the call, is logged, and leaves the session as it was.
  int status = 0;
  const Json last = call("2026-03-04", {"get_sessions"}).back();
  ASSERT_EQ(last["status"], "scheduled");
  EXPECT_TRUE(call("2026-03-04", {"complete_session", last["id"].dump(), "\"good\""}, &status).is_null());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(call("2026-03-04", {"get_sessions"}).back(), last);
  EXPECT_EQ(dir.error_records(), 1);
  EXPECT_NE(dir.error_log().find("\u2014 api.complete_session\n"), std::string::npos);
  EXPECT_EQ(call("2026-03-04", {"complete_session", "\"no-such-id\"", "5"}),
            (Json{{"success", false}, {"error", "Session not found"}}));
}

}  // namespace
}  // namespace quillet

// Many threads calling the API on one file the way the window's calls overlap: completions,
// additions, days off and settings at once. No call may fail for want of a turn, and the plan
// must come out whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "support/test_support.h"

namespace quillet::api {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;

// Runs SQLite's own consistency check over a separate read-only connection. A sound file answers
// the single row "ok"; if opening, preparing or stepping fails, the text stays "cannot open",
// which also fails a comparison with "ok".
std::string integrity_of(const std::string& path) {
  sqlite3* db = nullptr;
  std::string out = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The column text belongs to the statement and ends with it, so it has to be copied into `out`
    // before this.
    sqlite3_finalize(stmt);
  }
  // Closed on the failure path too, because a failed open usually still hands out a handle.
  sqlite3_close(db);
  return out;
}

// Sixteen threads make random API calls for 30 seconds and note the id of each topic and day off
// the API confirmed. After the join, no call may have thrown, each confirmed id must still be
// stored, no topic may have more than two automatic sessions ahead, and the file must pass the
// integrity check.
TEST_F(DataTest, SixteenThreadsOfMixedWritesNeverFailAndLeaveAWholePlan) {
  constexpr int kThreads = 16;
  constexpr auto kRunFor = std::chrono::seconds(30);
  const std::string today = "2026-03-02";
  ScopedFixedClock clock(today);
  API api{test_store()};
  // Six topics over three subjects, two for each, so the workers have something to complete and
  // schedule from their first call.
  for (int i = 0; i < 6; ++i)
    api.call("add_topic",
             Json::array({{{"name", "Seed " + std::to_string(i)}, {"subject", "S" + std::to_string(i % 3)}}}));

  std::mutex acked_mutex;
  // An id enters these sets only after its call has returned, so a missing one means a confirmed
  // write was lost.
  std::set<std::string> acked_topics, acked_days_off;  // guarded by acked_mutex
  std::atomic<long> calls{0}, failures{0};
  std::mutex first_failure_mutex;
  std::string first_failure;  // guarded by first_failure_mutex
  const auto stop_at = std::chrono::steady_clock::now() + kRunFor;

  auto worker = [&](int t) {
    // Thread 0 is seeded with 1, thread 1 with 7920 and so on: each thread repeats its own
    // sequence of choices from run to run, though the interleaving still varies.
    std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
    auto pick_day = [&](int within) {
      // pick_day(3) gives 3, 4 or 5 March: the added 1 keeps today itself out.
      return format_date(add_days(*parse_date(today), 1 + static_cast<int>(rng() % within)));
    };
    int n = 0;
    while (std::chrono::steady_clock::now() < stop_at) {
      ++calls;
      try {
        switch (rng() % 6) {
          case 0: {
            Json r = api.call("add_topic", Json::array({{{"name", "T" + std::to_string(t) + "-" + std::to_string(n++)},
                                                         {"subject", "S" + std::to_string(rng() % 3)}}}));
            // Locked only after the API call returned; holding it during the call would make the
            // threads take turns and defeat the test.
            std::lock_guard lock(acked_mutex);
            acked_topics.insert(r["topic"]["id"].get<std::string>());
            break;
          }
          case 1: {
            // Another thread may complete the same session between this read and the call below,
            // and that stale call must not throw either.
            Json sessions = api.call("get_sessions_for_date", Json::array({pick_day(3)}));
            for (const Json& s : sessions)
              if (s["status"] == "scheduled") {
                api.call("complete_session", Json::array({s["id"], 1 + static_cast<int>(rng() % 4)}));
                break;
              }
            break;
          }
          case 2: {
            Json r = api.call("add_special_date",
                              Json::array({{{"name", "Off"}, {"start_date", pick_day(40)}, {"date_type", "off"}}}));
            std::lock_guard lock(acked_mutex);
            acked_days_off.insert(r["special_date"]["id"].get<std::string>());
            break;
          }
          case 3:
            api.call("update_settings", Json::array({{{"daily_goal_minutes", 60 + static_cast<int>(rng() % 120)}}}));
            break;
          case 4: {
            Json topics = api.call("get_topics");
            // The random index is taken modulo the list's size, so an empty list has to be
            // skipped.
            if (!topics.empty())
              api.call("schedule_manual_session", Json::array({topics[rng() % topics.size()]["id"], pick_day(20)}));
            break;
          }
          default:
            api.call("get_exams");
            api.call("get_today_sessions");
        }
      } catch (const std::exception& e) {
        // Caught inside the loop because an exception leaving a thread's function ends the whole
        // program. Every failure is counted, but only the first message is kept.
        ++failures;
        std::lock_guard lock(first_failure_mutex);
        if (first_failure.empty()) first_failure = e.what();
      }
    }
    // Called on the worker itself, as its last act, because it closes the connection of the
    // calling thread.
    test_store().close_thread_connection();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();

  std::cout << "[ figures  ] " << calls.load() << " calls on " << kThreads << " threads, " << failures.load()
            << " failed\n";
  // The workers are joined by now, so first_failure can be read without its mutex.
  EXPECT_EQ(failures.load(), 0) << first_failure;
  EXPECT_GT(calls.load(), kThreads);

  std::set<std::string> topics, days_off;
  for (const Json& t : test_store().get_all_topics()) topics.insert(t["id"].get<std::string>());
  for (const Json& d : test_store().get_all_special_dates()) days_off.insert(d["id"].get<std::string>());
  for (const std::string& id : acked_topics) EXPECT_TRUE(topics.count(id)) << "acknowledged topic lost: " << id;
  for (const std::string& id : acked_days_off) EXPECT_TRUE(days_off.count(id)) << "acknowledged day off lost: " << id;

  std::map<std::string, int> automatic_ahead;
  // ISO dates sort as text in calendar order, so this comparison picks the days after today.
  // Manual sessions carry another reason and do not count towards the limit.
  for (const Json& s : test_store().get_all_sessions())
    if (s["status"] == "scheduled" && s["reschedule_reason"] == "auto" && s["scheduled_date"] > today)
      ++automatic_ahead[s["topic_id"].get<std::string>()];
  for (const auto& [topic, n] : automatic_ahead) EXPECT_LE(n, 2) << topic;
  // Gives up this thread's connection before the file is opened again for the check.
  test_store().close_thread_connection();
  EXPECT_EQ(integrity_of(dir_.db_path().string()), "ok");
}

}  // namespace
}  // namespace quillet::api

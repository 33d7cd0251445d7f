// Several threads writing the real file at once, each on its own connection.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "backend/database/database.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;

// Eight threads add 60 sessions each, and the thread number in the id keeps the ids apart ("3-10",
// "4-10"), so exactly 480 rows must stand at the end.
TEST_F(DataTest, ConcurrentWritersAllLandWithinTheBusyWait) {
  constexpr int kThreads = 8, kRows = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; failures can be
    // a reference because the threads are joined before it goes out of scope.
    threads.emplace_back([t, &failures] {
      try {
        for (int i = 0; i < kRows; ++i) {
          std::string id = std::to_string(t) + "-" + std::to_string(i);
          test_store().add_session({{"id", id},
                                    {"topic_id", "t"},
                                    {"topic_name", "T"},
                                    {"subject", "S"},
                                    {"scheduled_date", "2025-01-02"},
                                    {"scheduled_time", nullptr},
                                    {"scheduled_duration", 25},
                                    {"status", "scheduled"},
                                    {"is_rescheduled", 0},
                                    {"original_date", nullptr},
                                    {"reschedule_reason", "auto"},
                                    {"created_at", "x"}});
          // True for i = 0, 10, ... 50, so each thread runs six of these transactions.
          if (i % 10 == 0) {
            WriteTransaction tx(test_store());  // a longer transaction beside the short ones
            test_store().update_settings({{"counter_" + std::to_string(t), i}});
            test_store().get_all_sessions();
            tx.commit();
          }
        }
      } catch (...) {
        // An exception that left the thread function would end the whole process, so it is counted
        // here and checked after the join.
        ++failures;
      }
      // Stands after the catch, so a thread whose writes failed gives up its connection too.
      test_store().close_thread_connection();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(test_store().get_all_sessions().size(), static_cast<std::size_t>(kThreads * kRows));
}

}  // namespace
}  // namespace quillet::database

// One storage operation end to end: connection (reused or opened afresh), statement, commit.
//
//   build/bench/storage_bench
//
// Figures: a single-row insert and a whole-table read of 20,000 sessions, with the thread's
// connection reused (what the program does) and with a new connection per operation; and the
// cost of a commit under synchronous=FULL against NORMAL on a raw connection.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "backend/database/database.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

using quillet::Json;
namespace db = quillet::database;

Json session_row(long long n) {
  return {{"id", "s" + std::to_string(n)},
          {"topic_id", "t" + std::to_string(n % 1000)},
          {"topic_name", "Topic"},
          {"subject", "Math"},
          {"scheduled_date", "2026-01-" + std::to_string(10 + n % 18)},
          {"scheduled_time", nullptr},
          {"scheduled_duration", 25},
          {"status", "scheduled"},
          {"is_rescheduled", 0},
          {"original_date", nullptr},
          {"reschedule_reason", "auto"},
          {"created_at", "2026-01-01T10:00:00.123456"}};
}

void Insert(benchmark::State& state, bool reuse) {
  quillet::testing::TempDataDir dir;
  long long n = 0;
  for (auto _ : state) {
    if (!reuse) test_store().close_thread_connection();
    test_store().add_session(session_row(n++));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(Insert, reused_connection, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Insert, new_connection, false)->Unit(benchmark::kMicrosecond);

void ReadAll(benchmark::State& state, bool reuse) {
  quillet::testing::TempDataDir dir;
  {
    db::WriteTransaction tx(test_store());
    for (long long n = 0; n < 20000; ++n) test_store().add_session(session_row(n));
    tx.commit();
  }
  for (auto _ : state) {
    if (!reuse) test_store().close_thread_connection();
    Json rows = test_store().get_all_sessions();
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK_CAPTURE(ReadAll, sessions_20000_reused, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadAll, sessions_20000_new_connection, false)->Unit(benchmark::kMillisecond);

void InsertManyInOneTransaction(benchmark::State& state) {
  quillet::testing::TempDataDir dir;
  long long n = 0;
  for (auto _ : state) {
    db::WriteTransaction tx(test_store());
    for (int i = 0; i < 2000; ++i) test_store().add_session(session_row(n++));
    tx.commit();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(InsertManyInOneTransaction)->Unit(benchmark::kMillisecond);

// Raw commit cost by synchronous level, one single-row transaction per iteration.
void RawCommit(benchmark::State& state, const char* synchronous) {
  quillet::testing::TempDataDir dir;
  sqlite3* h = nullptr;
  sqlite3_open((dir.root() / "raw.db").c_str(), &h);
  sqlite3_exec(h, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(h, (std::string("PRAGMA synchronous=") + synchronous).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(h, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "INSERT INTO t (v) VALUES ('x')", -1, &st, nullptr);
  for (auto _ : state) {
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
}
BENCHMARK_CAPTURE(RawCommit, synchronous_full, "FULL")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RawCommit, synchronous_normal, "NORMAL")->Unit(benchmark::kMicrosecond);

}  // namespace

// The rebuild of the plan on a generated database, with its storage floor, in one run.
//
//   build/bench/replan_bench
//
// Full rebuild at N = 100, 1,000 and 4,000 topics (storage included), the single-topic replan
// at N = 1,000, and the storage floor at N = 1,000 and 4,000: reading the rebuild's inputs and
// writing 2N session rows in one transaction with a prepared statement. Compare the times side by
// side; on a shared machine run with --benchmark_repetitions=5 and read the medians.
#include <benchmark/benchmark.h>

#include "backend/scheduler/replan.h"
#include "plan_data.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

namespace db = quillet::database;
using quillet::Json;

const quillet::Date kToday = *quillet::parse_date("2026-03-02");

void FullRebuild(benchmark::State& state) {
  quillet::testing::TempDataDir dir;
  quillet::ScopedFixedClock clock(quillet::LocalDateTime{kToday, 9, 0, 0, 0});
  quillet::bench::fill_study_database(test_store(), static_cast<int>(state.range(0)), kToday);
  quillet::scheduler::recalculate_schedule(test_store());  // the plan exists, as it does for a user
  for (auto _ : state) quillet::scheduler::recalculate_schedule(test_store());
  state.counters["topics"] = static_cast<double>(state.range(0));
}
BENCHMARK(FullRebuild)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void SingleTopicReplan(benchmark::State& state) {
  quillet::testing::TempDataDir dir;
  quillet::ScopedFixedClock clock(quillet::LocalDateTime{kToday, 9, 0, 0, 0});
  quillet::bench::fill_study_database(test_store(), static_cast<int>(state.range(0)), kToday);
  quillet::scheduler::recalculate_schedule(test_store());
  int i = 0;
  for (auto _ : state) {
    std::string id = "topic-" + std::to_string((i++ * 37) % state.range(0));
    quillet::scheduler::recalculate_schedule(test_store(), {.only_topic = id});
  }
}
BENCHMARK(SingleTopicReplan)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void StorageFloor(benchmark::State& state) {
  quillet::testing::TempDataDir dir;
  quillet::ScopedFixedClock clock(quillet::LocalDateTime{kToday, 9, 0, 0, 0});
  const int n = static_cast<int>(state.range(0));
  quillet::bench::fill_study_database(test_store(), n, kToday);
  quillet::scheduler::recalculate_schedule(test_store());
  for (auto _ : state) {
    {
      db::WriteTransaction tx(test_store());
      Json inputs = {test_store().get_settings(), test_store().get_all_special_dates(), test_store().get_all_exams(),
                     test_store().get_all_study_restrictions(), test_store().get_all_topics()};
      auto sessions = test_store().get_session_facts("2026-03-02");
      benchmark::DoNotOptimize(sessions);
      benchmark::DoNotOptimize(inputs);
      for (int i = 0; i < 2 * n; ++i) {
        test_store().add_session({{"id", "floor-" + std::to_string(i)},
                                  {"topic_id", "topic-" + std::to_string(i / 2)},
                                  {"topic_name", "Topic"},
                                  {"subject", "Mathematics"},
                                  {"scheduled_date", "2026-03-05"},
                                  {"scheduled_time", nullptr},
                                  {"scheduled_duration", 25},
                                  {"status", "scheduled"},
                                  {"is_rescheduled", 0},
                                  {"original_date", "2026-03-05"},
                                  {"reschedule_reason", "auto"},
                                  {"created_at", "2026-03-02T09:00:00.000001"}});
      }
      tx.commit();
    }
    state.PauseTiming();
    {
      db::WriteTransaction tx(test_store());
      for (int i = 0; i < 2 * n; ++i) test_store().delete_session("floor-" + std::to_string(i));
      tx.commit();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(StorageFloor)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// The calls the Statistics view makes when it opens, through the API object, on a generated
// database of 4,000 topics with 40,000 finished sessions (bench/plan_data.h: 2,667 reviewed
// topics with 15 finished sessions each, 14 of them completed with a rating) and the plan built.
//
//   build/bench/stats_bench
//
// StatisticsView is the sum of the six calls, in the order the page makes them; the others are
// the single calls. Each figure is the median (and mean, spread) over repetitions.
#include <benchmark/benchmark.h>

#include <memory>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "plan_data.h"
#include "study_fixture.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

using quillet::Json;

constexpr int TOPICS = 4000;
const quillet::Date kToday = *quillet::parse_date("2026-03-02");

struct Study {
  quillet::testing::TempDataDir dir;
  quillet::ScopedFixedClock clock{quillet::LocalDateTime{kToday, 9, 0, 0, 0}};
  quillet::api::API api{test_store()};

  Study() {
    quillet::bench::fill_study_database(test_store(), TOPICS, kToday);
    quillet::scheduler::recalculate_schedule(test_store());
    std::size_t finished = 0;
    for (const Json& s : test_store().get_all_sessions()) finished += s["status"] != "scheduled";
    std::fprintf(stderr, "%d topics, %zu finished sessions\n", TOPICS, finished);
  }
};

quillet::bench::LazyStudy<Study> the_study;
Study& study() { return the_study.get(); }

std::string day(int offset) { return quillet::format_date(quillet::add_days(kToday, offset)); }

// The six calls of the page, with its arguments.
const std::pair<const char*, Json> kCalls[] = {
    {"get_stats", Json::array()},
    {"get_workload", Json::array({day(0), day(29)})},
    {"get_review_days", Json::array({day(-372), day(0)})},
    {"get_memory_levels", Json::array()},
    {"get_recall_bands", Json::array()},
    {"get_exam_readiness_days", Json::array()},
};

void StatisticsView(benchmark::State& state) {
  Study& s = study();
  for (auto _ : state)
    for (const auto& [name, args] : kCalls) {
      Json r = s.api.call(name, args);
      benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(StatisticsView)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

void OneCall(benchmark::State& state) {
  Study& s = study();
  const auto& [name, args] = kCalls[state.range(0)];
  state.SetLabel(name);
  for (auto _ : state) {
    Json r = s.api.call(name, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(OneCall)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return quillet::bench::run_benchmarks(argc, argv, the_study); }

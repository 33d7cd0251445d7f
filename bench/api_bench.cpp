// The study operations through the API object on a generated database of 1,000 topics with a
// year of history (bench/plan_data.h: several subjects and priorities, a third never reviewed,
// about ten past sessions per reviewed topic, exams, days off, a reduced day, a study pause),
// with the plan built and six sessions due today.
//
//   build/bench/api_bench
//
// Each figure is reported as the median (and mean, spread) over repetitions.
#include <benchmark/benchmark.h>

#include <memory>

#include "backend/api/api.h"
#include "backend/scheduler/replan.h"
#include "plan_data.h"
#include "study_fixture.h"
#include "support/test_support.h"

namespace {

using quillet::testing::test_store;

namespace db = quillet::database;
using quillet::Json;

constexpr int TOPICS = 1000;
const quillet::Date kToday = *quillet::parse_date("2026-03-02");

// One data folder for the whole run, built on first use.
struct Study {
  quillet::testing::TempDataDir dir;
  quillet::ScopedFixedClock clock{quillet::LocalDateTime{kToday, 9, 0, 0, 0}};
  quillet::api::API api{test_store()};
  int next_session = 0;

  Study() {
    quillet::bench::fill_study_database(test_store(), TOPICS, kToday);
    quillet::scheduler::recalculate_schedule(test_store());
    for (int i = 0; i < 6; ++i) add_today_session(i * 7 + 1);
  }
  // A planned session today for topic `n` (reviewed topics are those not divisible by 3).
  std::string add_today_session(int n) {
    std::string id = "today-" + std::to_string(next_session++);
    std::string topic = "topic-" + std::to_string(n % TOPICS);
    test_store().add_session({{"id", id},
                              {"topic_id", topic},
                              {"topic_name", "Topic " + std::to_string(n % TOPICS)},
                              {"subject", "Mathematics"},
                              {"scheduled_date", quillet::format_date(kToday)},
                              {"scheduled_time", nullptr},
                              {"scheduled_duration", 25},
                              {"status", "scheduled"},
                              {"is_rescheduled", 0},
                              {"original_date", quillet::format_date(kToday)},
                              {"reschedule_reason", "auto"},
                              {"created_at", "2026-03-01T10:00:00"}});
    return id;
  }
};

quillet::bench::LazyStudy<Study> the_study;
Study& study() { return the_study.get(); }

void CompleteSession(benchmark::State& state) {
  Study& s = study();
  int n = 1;
  for (auto _ : state) {
    state.PauseTiming();
    n = (n + 37) % TOPICS;
    if (n % 3 == 0) ++n;  // a reviewed topic
    const std::string id = s.add_today_session(n);
    state.ResumeTiming();
    Json r = s.api.call("complete_session", Json::array({id, 8}));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(CompleteSession)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7)->ReportAggregatesOnly(true);

void AddTopic(benchmark::State& state) {
  Study& s = study();
  int n = 0;
  for (auto _ : state) {
    Json data = {{"name", "Bench topic " + std::to_string(n++)}, {"subject", "Biology"}, {"priority", 2}};
    Json r = s.api.call("add_topic", Json::array({data}));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(AddTopic)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);

void GetTopics(benchmark::State& state) {
  Study& s = study();
  for (auto _ : state) {
    Json r = s.api.call("get_topics");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(GetTopics)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(7)->ReportAggregatesOnly(true);

void GetTodaySessions(benchmark::State& state) {
  Study& s = study();
  for (auto _ : state) {
    Json r = s.api.call("get_today_sessions");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(GetTodaySessions)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return quillet::bench::run_benchmarks(argc, argv, the_study); }

// API answers of `quillet serve` when the client offers compression, as every browser does, and
// when it does not: the same call (get_sessions) on generated studies of 40, 400 and 2,000 topics
// with a year of history and the plan built (bench/plan_data.h), over fresh loopback connections, in pairs of
// one call each way (the order alternating). Reports the median of the pair-by-pair ratios
// offered / plain: about 1 when answers are sent as they are, far more when the server
// compresses them for the offer.
//
//   build/bench/served_answer_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "backend/scheduler/replan.h"
#include "plan_data.h"
#include "study_fixture.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace {

const quillet::Date kToday = *quillet::parse_date("2026-03-02");

struct Served {
  quillet::testing::TempDataDir dir;
  std::unique_ptr<quillet::testing::ChildProcess> server;
  quillet::testing::ServedAddress at;

  explicit Served(int topics) {
    {
      quillet::ScopedFixedClock clock{quillet::LocalDateTime{kToday, 9, 0, 0, 0}};
      quillet::bench::fill_study_database(dir.store(), topics, kToday);
      quillet::scheduler::recalculate_schedule(dir.store());
    }
    server = std::make_unique<quillet::testing::ChildProcess>(
        std::vector<std::string>{QUILLET_BINARY, "serve", "--port", "0"});
    auto line = server->wait_for_line("#token=", 60);
    if (!line) throw std::runtime_error("quillet serve printed no address: " + server->err());
    at = *quillet::testing::parse_served_address(*line);
  }
  // The size of the answer, 0 when none came whole within the client's 30 s.
  std::size_t call(bool offer) const {
    std::vector<std::string> headers = {"X-Quillet-Token: " + at.token};
    if (offer) headers.emplace_back("Accept-Encoding: br, gzip");
    auto answer = quillet::testing::http_request(at.port, "POST", "/api/get_sessions", "[]", headers);
    return answer.status == 200 ? answer.body.size() : 0;
  }
};

// One served study at a time, of the size the running benchmark asks for.
struct Studies {
  std::unique_ptr<Served> current;
  int topics = 0;
  Served& of(int wanted) {
    if (topics != wanted) {
      current.reset();
      current = std::make_unique<Served>(wanted);
      topics = wanted;
    }
    return *current;
  }
};

quillet::bench::LazyStudy<Studies> the_study;

void OfferedOverPlain(benchmark::State& state) {
  Served& s = the_study.get().of(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  auto timed = [&](bool offer, std::size_t& bytes) {
    const auto start = Clock::now();
    bytes = s.call(offer);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  std::size_t plain_bytes = 0, offered_bytes = 0;
  double plain_total = 0, offered_total = 0;
  for (auto _ : state) {
    const bool offered_first = ratios.size() % 2 == 0;
    const double first = timed(offered_first, offered_first ? offered_bytes : plain_bytes);
    const double second = timed(!offered_first, offered_first ? plain_bytes : offered_bytes);
    const double offered = offered_first ? first : second, plain = offered_first ? second : first;
    if (plain_bytes == 0 || offered_bytes == 0) {
      state.SkipWithError("get_sessions was not answered within 30 s");
      return;
    }
    ratios.push_back(offered / plain);
    plain_total += plain;
    offered_total += offered;
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["plain_ms"] = 1000 * plain_total / static_cast<double>(state.iterations());
  state.counters["offered_ms"] = 1000 * offered_total / static_cast<double>(state.iterations());
  state.counters["plain_bytes"] = static_cast<double>(plain_bytes);
  state.counters["offered_bytes"] = static_cast<double>(offered_bytes);
}
BENCHMARK(OfferedOverPlain)->Unit(benchmark::kMillisecond)->Arg(40)->Arg(400)->Arg(2000)->Iterations(21);

}  // namespace

int main(int argc, char** argv) { return quillet::bench::run_benchmarks(argc, argv, the_study); }

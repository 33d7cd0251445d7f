// The horizon optimizer on realistic batches: 14 days, cap 6, goal 120 minutes, each item
// eligible on 5 to 14 days. `optimize` against the plain step-by-step method.
#include <benchmark/benchmark.h>

#include <random>

#include "backend/optimizer/optimizer.h"
#include "optimizer/optimizer_oracle.h"

namespace {

using namespace quillet;
using namespace quillet::optimizer;

// The fixed day that every date below is offset from, so an instance never depends on the day of
// the run.
const Date kToday = *parse_date("2026-03-02");

struct Instance {
  std::vector<Item> items;
  std::vector<Date> days;
  DayStates states;
  std::map<Date, std::int64_t> caps;
};

// The generator is seeded with `n`, so the fast and the plain benchmark get the same items at the
// same size. Each draw advances one shared sequence: a draw added, removed or moved changes every
// item after it and breaks comparison with earlier timings.
Instance make_instance(int n) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const char* subjects[] = {"math", "bio", "chem", "law", "art", "history", "physics", "music"};
  Instance in;
  for (int i = 1; i <= HORIZON_DAYS; ++i) {
    Date d = add_days(kToday, i);
    in.days.push_back(d);
    in.caps[d] = 6;
    in.states[d] = DayState{};
  }
  for (int i = 0; i < n; ++i) {
    Item item;
    item.id = "topic-" + std::to_string(i);
    item.priority = pick(1, 5);
    // The bounds are inclusive and index the eight names above, so list and range must change
    // together.
    item.subject = subjects[pick(0, 7)];
    item.duration = pick(0, 3) == 0 ? 45 : 25;
    // About four items in five get a memory state, last seen 0 to 30 days ago; the rest keep
    // `Item`'s defaults.
    if (pick(0, 4) != 0) {
      item.d_mem = real(2, 9);
      item.s_mem = real(1, 60);
      item.last_d = add_days(kToday, -pick(0, 30));
    }
    // About one item in six has an exam, 3 to 20 days ahead, so some exams fall after the 14-day
    // horizon.
    if (pick(0, 5) == 0) item.exam_d = add_days(kToday, pick(3, 20));
    int first = pick(1, 10), span = pick(5, 14);
    // The run is cut at the horizon: first 8 with span 14 gives days 8 to 14. The latest start,
    // 10, with the shortest span, 5, still fits exactly.
    for (int k = first; k < first + span && k <= HORIZON_DAYS; ++k) item.eligible.push_back(add_days(kToday, k));
    while (item.eligible.size() < 5) item.eligible.insert(item.eligible.begin(), add_days(item.eligible.front(), -1));
    if (pick(0, 2) == 0)
      item.prev_day = item.eligible[static_cast<std::size_t>(pick(0, static_cast<int>(item.eligible.size()) - 1))];
    in.items.push_back(item);
  }
  return in;
}

template <bool Plain>
void BM_Optimize(benchmark::State& state) {
  Instance in = make_instance(static_cast<int>(state.range(0)));
  std::size_t placed = 0;
  for (auto _ : state) {
    // Each iteration starts from the untouched day states. The copy is made inside the timed loop,
    // so both variants pay for it alike.
    DayStates states = in.states;
    Placement p = Plain ? oracle::optimize_plain(in.items, in.days, states, in.caps, 120, 0.9, 1.0, kToday)
                        : optimize(in.items, in.days, states, in.caps, 120, 0.9, 1.0, kToday);
    placed = p.size();
    benchmark::DoNotOptimize(p);
  }
  state.counters["placed"] = static_cast<double>(placed);
}

void BM_OptimizeFast(benchmark::State& state) { BM_Optimize<false>(state); }
void BM_OptimizePlain(benchmark::State& state) { BM_Optimize<true>(state); }

BENCHMARK(BM_OptimizeFast)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizePlain)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

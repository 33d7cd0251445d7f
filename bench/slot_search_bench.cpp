// Cost of one slot search: a window hit, and a full forward walk that finds nothing.
#include <benchmark/benchmark.h>

#include "backend/scheduler/placement.h"

namespace {

using namespace quillet;
using namespace quillet::scheduler;

// Times _find_slot on one fixed plan under two conditions that differ only in whether a long
// closed period is added. Setup builds the whole plan before the timing loop starts, so parsing
// JSON and formatting dates stay out of the figures.
struct Setup {
  Date today = parse_date_or_fail("2025-01-01");
  PlanSettings settings;
  std::vector<PlanSpecialDate> special_dates;
  std::vector<PlanRestriction> restrictions;
  PlanTopic topic = PlanTopic::from_json({{"id", "t"}, {"name", "T"}, {"subject", "Math"}, {"priority", 3}}, {});
  DayLoads loads;

  explicit Setup(bool all_closed) {
    // 20 short special dates and 10 restrictions spread over the year, none on the searched days.
    for (int i = 0; i < 20; ++i) {
      // Offsets run from 400 to 457 days after today, while both searches start at day 20.
      std::string d = format_date(add_days(today, 400 + i * 3));
      special_dates.push_back(PlanSpecialDate::from_json(
          {{"start_date", d}, {"end_date", d}, {"date_type", i % 2 ? "off" : "reduced"}, {"max_priority", 2}}));
    }
    for (int i = 0; i < 10; ++i) {
      std::string d = format_date(add_days(today, 420 + i * 5));
      // The topic's subject is Math, so these entries name a subject other than its own.
      restrictions.push_back(
          PlanRestriction::from_json({{"scope", "subject"}, {"subject", "Art"}, {"start_date", d}, {"end_date", d}}));
    }
    if (all_closed)
      special_dates.push_back(
          PlanSpecialDate::from_json({{"start_date", "2025-01-01"}, {"end_date", "2026-12-31"}, {"date_type", "off"}}));
    // Days 1 to 59 carry a load, so the search's starting day, 2025-01-21, is an occupied one.
    for (int i = 1; i < 60; ++i) loads[add_days(today, i)] = {2, 50};
  }
};

void BM_FindSlotWindow(benchmark::State& state) {
  Setup s(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(_find_slot(add_days(s.today, 20), s.loads, s.settings, s.special_dates, s.topic,
                                        s.restrictions, s.today, {.interval_len = 20}));
}
BENCHMARK(BM_FindSlotWindow);

void BM_FindSlotFullWalk(benchmark::State& state) {
  // With true, every day from the search's start to the end of 2026 is off.
  Setup s(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(_find_slot(add_days(s.today, 20), s.loads, s.settings, s.special_dates, s.topic,
                                        s.restrictions, s.today, {.interval_len = 20}));
}
BENCHMARK(BM_FindSlotFullWalk);

}  // namespace

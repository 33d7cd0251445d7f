// get_stats: the streak, today's progress and the count of well-consolidated topics.
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/progress.h"
#include "common/convert.h"
#include "common/dates.h"

namespace quillet::api {
namespace {

constexpr int MASTERED_TIER = 4;  // "Solid" and "Mastered"

// Counts the sessions in SQL over the day-status index, and walks the streak's days only; of
// the topics it reads only the memory columns.
Json stats_on(database::Store& store, Date today) {
  database::ReadTransaction rx(store);
  const std::string day = format_date(today);
  const database::CompletedTotals completed = store.get_completed_totals(day);
  std::int64_t today_scheduled = 0, today_done = 0;
  for (const database::StatusCount& c : store.get_day_statuses(day)) {
    if (c.status == "missed") continue;
    today_scheduled += c.sessions;
    if (c.status == "completed") today_done += c.sessions;
  }
  const std::int64_t streak = scheduler::get_study_streak(store, today);
  const Json topics = store.get_topic_levels();

  std::int64_t mastered = 0;
  for (const Json& t : topics) {
    auto state = memory::state_of(t);
    const auto stability = state ? std::optional<double>(state->stability) : std::nullopt;
    if (memory::level_info(stability, repetitions_of(t)).tier >= MASTERED_TIER) ++mastered;
  }
  return Json{{"streak", streak},
              {"today_all_done", today_scheduled > 0 && today_done == today_scheduled},
              {"total_completed", completed.completed},
              {"today_completed", completed.completed_on_day},
              {"today_scheduled", today_scheduled},
              {"total_topics", static_cast<std::int64_t>(topics.size())},
              {"mastered_topics", mastered}};
}

// Kept until the file changes or the day does, as the other figures of the statistics.
Json get_stats(API& api, const Arguments&) {
  database::Store& store = api.store();
  const Date today = quillet::today();
  return store.cached_answer("get_stats " + format_date(today), [&] { return stats_on(store, today); });
}

}  // namespace

void register_stats_operations(Registry& registry) { registry.add("get_stats", get_stats); }

}  // namespace quillet::api

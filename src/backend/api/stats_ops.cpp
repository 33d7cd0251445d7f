// get_stats: the streak, today's progress and the count of well-consolidated topics.
#include "backend/api/operations.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/progress.h"
#include "common/convert.h"

namespace quillet::api {
namespace {

constexpr int MASTERED_TIER = 4;  // "Solid" and "Mastered"

// Reads the sessions' statuses and days in one pass, without building records, and of the
// topics only their memory columns.
Json get_stats(API& api, const Arguments&) {
  database::Store& store = api.store();
  const std::vector<database::SessionDay> sessions = store.get_session_days();
  const Json topics = store.get_topic_memory();
  const std::string today = today_string();

  std::int64_t total_completed = 0, today_completed = 0, today_scheduled = 0, today_done = 0;
  for (const database::SessionDay& s : sessions) {
    const bool completed = s.status == "completed";
    if (completed) {
      ++total_completed;
      if (s.completed_day == today) ++today_completed;
    }
    if (s.scheduled_date == today && s.status != "missed") {
      ++today_scheduled;
      if (completed) ++today_done;
    }
  }
  std::int64_t mastered = 0;
  for (const Json& t : topics) {
    auto state = memory::state_of(t);
    const auto stability = state ? std::optional<double>(state->stability) : std::nullopt;
    if (memory::level_info(stability, repetitions_of(t)).tier >= MASTERED_TIER) ++mastered;
  }
  return Json{{"streak", scheduler::get_study_streak(sessions)},
              {"today_all_done", today_scheduled > 0 && today_done == today_scheduled},
              {"total_completed", total_completed},
              {"today_completed", today_completed},
              {"today_scheduled", today_scheduled},
              {"total_topics", static_cast<std::int64_t>(topics.size())},
              {"mastered_topics", mastered}};
}

}  // namespace

void register_stats_operations(Registry& registry) { registry.add("get_stats", get_stats); }

}  // namespace quillet::api

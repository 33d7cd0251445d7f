/*
 * Works out a session's timer from its two stored columns and the clock, and builds the column
 * values that stop it, which the caller must store.
 */
#include "backend/api/session_timer.h"

#include <algorithm>

#include "common/convert.h"
#include "common/rounding.h"

namespace quillet::api::timer {

State state_of(const Json& session, const LocalDateTime& now) {
  State out;
  const Json& stored = field(session, "timer_seconds");
  // A stored 0 still marks the timer as started, so it reads as paused, not idle.
  if (stored.is_number_integer()) {
    out.started = true;
    out.seconds = std::clamp<std::int64_t>(stored.get<std::int64_t>(), 0, MAX_SECONDS);
  }
  const Json& started = field(session, "timer_started_at");
  if (started.is_string()) {
    if (std::optional<long long> from = parse_zoned_timestamp(started.get_ref<const std::string&>())) {
      out.running = out.started = true;
      out.started_at = started;
      // With 600 seconds stored, a start 90 seconds ago gives 690.
      const std::int64_t run = std::clamp<std::int64_t>(epoch_seconds(now) - *from, 0, MAX_SECONDS);
      out.seconds = std::min(MAX_SECONDS, out.seconds + run);
    }
  }
  return out;
}

std::int64_t minutes_of(std::int64_t seconds) {
  // 150 seconds are 2.5 minutes and give 2; 210 are 3.5 and give 4.
  return static_cast<std::int64_t>(round_half_even(static_cast<double>(seconds) / 60.0));
}

Json to_json(const State& state) {
  const char* name = state.running ? "running" : state.started ? "paused" : "idle";
  return Json{{"state", name},
              {"seconds", state.seconds},
              {"minutes", minutes_of(state.seconds)},
              {"started_at", state.started_at}};
}

Json halted(const State& state) {
  if (!state.running) return Json::object();
  // The seconds already include the earlier runs, so they replace the stored value instead of
  // being added to it.
  return Json{{"timer_started_at", nullptr}, {"timer_seconds", state.seconds}};
}

}  // namespace quillet::api::timer

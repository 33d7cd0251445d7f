#pragma once
// A session's study timer as stored with the session (internal to the API module).
//
// Two columns hold it: `timer_started_at`, when the current run began, as a timestamp with its
// UTC offset ("2026-03-02T09:15:00+01:00"; null while the timer does not run), and
// `timer_seconds`, the seconds of the earlier runs (null until the timer first starts). A run is the
// time between two instants, so a change of the clocks for daylight saving inside a run neither
// adds nor takes away an hour. The state is read from the two columns and the clock at the moment
// of the call; nothing lives between calls.
#include <cstdint>

#include "common/dates.h"
#include "common/json.h"

namespace quillet::api::timer {

// The most a timer holds: a day. A timer left running longer stops counting there, so the
// minutes it offers stay within what a session's actual_duration may hold.
inline constexpr std::int64_t MAX_SECONDS = std::int64_t{24} * 60 * 60;

struct State {
  bool running = false;
  bool started = false;      // it ran at some time: timer_seconds is set or it runs
  std::int64_t seconds = 0;  // measured so far, the current run included, at most MAX_SECONDS
  Json started_at;           // the stored start of the current run, or null
};
// The timer of a session record at `now`. A start in the future (the clocks were put back) counts
// as a run of no time; an unreadable start counts as not running.
State state_of(const Json& session, const LocalDateTime& now);

// Whole minutes of `seconds`, halves to even: what a completion offers as actual_duration.
std::int64_t minutes_of(std::int64_t seconds);

// The state as the pages read it: {state: "idle" | "running" | "paused", seconds, minutes,
// started_at}.
Json to_json(const State& state);

// The change set that halts a running timer (its run added to timer_seconds), or an empty map
// when it does not run.
Json halted(const State& state);

}  // namespace quillet::api::timer

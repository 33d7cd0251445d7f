// A session's study timer: start_session_timer, pause_session_timer and stop_session_timer.
//
// The timer lives in the session's row (session_timer.h), so it survives a reload of the pages
// and a restart of the program. One timer runs at a time: starting one pauses any other that
// runs, as a student moving to the next topic expects. Stop ends the measurement: the time stays
// with the session and is what complete_session offers as its actual duration (a later Start
// carries on from it).
#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/session_timer.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "common/convert.h"

namespace quillet::api {
namespace {

Json failure(const char* error) { return Json{{"success", false}, {"error", error}}; }

// Why a session's timer may not start, or null when it may.
const char* start_refusal(const Json& session) {
  const Json& status = field(session, "status");
  if (status == "scheduled") return nullptr;
  if (status == "completed") return "This session is already completed";
  if (status == "skipped") return "This session was skipped";
  if (status == "missed") return "This session was missed; study its catch-up instead";
  return "This session is not planned";
}

Json answer(const timer::State& state) { return Json{{"success", true}, {"timer", timer::to_json(state)}}; }

Json start_session_timer(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  const Json session = id ? store.get_session(*id) : Json(nullptr);
  if (session.is_null()) return failure("Session not found");
  if (const char* why = start_refusal(session)) return failure(why);
  const LocalDateTime now = local_now();
  timer::State state = timer::state_of(session, now);

  Json paused = Json::array();
  for (const Json& other : store.get_running_timers()) {
    if (field(other, "id") == *id) continue;
    Json change = timer::halted(timer::state_of(other, now));
    change["timer_started_at"] = nullptr;  // also a start that no longer reads as one
    store.update_session(text_or(other, "id"), change);
    paused.push_back(field(other, "id"));
  }
  if (!state.running) {
    state.running = state.started = true;
    state.started_at = format_zoned_timestamp(now);
    store.update_session(*id, Json{{"timer_started_at", state.started_at}, {"timer_seconds", state.seconds}});
  }
  tx.commit();
  Json out = answer(state);
  out["paused_sessions"] = std::move(paused);
  return out;
}

Json pause_session_timer(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  const Json session = id ? store.get_session(*id) : Json(nullptr);
  if (session.is_null()) return failure("Session not found");
  timer::State state = timer::state_of(session, local_now());
  if (!state.running) return failure("The timer of this session is not running");
  store.update_session(*id, timer::halted(state));
  tx.commit();
  state.running = false;
  state.started_at = nullptr;
  return answer(state);
}

Json stop_session_timer(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  database::WriteTransaction tx(store);
  const Json session = id ? store.get_session(*id) : Json(nullptr);
  if (session.is_null()) return failure("Session not found");
  timer::State state = timer::state_of(session, local_now());
  if (!state.started) return failure("The timer of this session has not been started");
  if (state.running) store.update_session(*id, timer::halted(state));
  tx.commit();
  state.running = false;
  state.started_at = nullptr;
  return answer(state);
}

}  // namespace

void register_timer_operations(Registry& registry) {
  registry.add("start_session_timer", start_session_timer);
  registry.add("pause_session_timer", pause_session_timer);
  registry.add("stop_session_timer", stop_session_timer);
}

}  // namespace quillet::api

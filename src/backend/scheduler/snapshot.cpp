/*
 * Turns the session facts that storage returns into the planner's typed sessions, one for one and
 * in the same order.
 */
#include "backend/scheduler/snapshot.h"

#include "common/convert.h"

namespace quillet::scheduler {

std::vector<PlanSession> read_sessions(database::Store& store, Date from) {
  std::vector<database::SessionFacts> facts = store.get_session_facts(format_date(from));
  std::vector<PlanSession> out;
  out.reserve(facts.size());
  for (database::SessionFacts& f : facts) {
    PlanSession p;
    p.id = std::move(f.id);
    p.topic_id = std::move(f.topic_id);
    p.subject = std::move(f.subject);
    p.status = std::move(f.status);
    p.date = std::move(f.scheduled_date);
    // Parsed from `p.date` because `f.scheduled_date` has just been moved from. Text that is no
    // real date leaves `day` unset, yet the session is kept.
    p.day = parse_date(p.date);
    p.reason = std::move(f.reschedule_reason);
    p.original_date = std::move(f.original_date);
    p.duration = stored_whole(f.scheduled_duration, 25);
    p.timed = f.timed;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace quillet::scheduler

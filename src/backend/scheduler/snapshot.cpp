#include "backend/scheduler/snapshot.h"

#include "common/convert.h"

namespace quillet::scheduler {

std::vector<PlanSession> read_sessions(const Json& sessions) {
  std::vector<PlanSession> out;
  if (!sessions.is_array()) return out;
  out.reserve(sessions.size());
  for (const Json& s : sessions) {
    PlanSession p;
    p.id = text_or(s, "id");
    p.topic_id = text_or(s, "topic_id");
    p.subject = text_or(s, "subject");
    p.status = text_or(s, "status");
    p.date = text_or(s, "scheduled_date");
    p.day = parse_date(p.date);
    const Json& reason = field(s, "reschedule_reason");
    if (!reason.is_null()) p.reason = reason.is_string() ? reason.get<std::string>() : reason.dump();
    p.original_date = text_or(s, "original_date");
    p.duration = whole_or(field(s, "scheduled_duration"), 25, "scheduled_duration");
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace quillet::scheduler

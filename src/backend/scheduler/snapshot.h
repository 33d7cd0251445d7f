#pragma once
// The planner's typed view of stored sessions (internal to the scheduler).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::scheduler {

struct PlanSession {
  std::string id, topic_id, subject, status;
  std::string date;                   // scheduled_date as stored
  std::optional<Date> day;            // that date when it is a real date
  std::optional<std::string> reason;  // reschedule_reason; absent when null
  std::string original_date;          // "" when null
  std::int64_t duration = 25;         // scheduled_duration, 25 when null
  bool timed = false;                 // its study timer runs or has run

  bool scheduled() const { return status == database::STATUS_SCHEDULED; }
  // Pinned, extra, skip-forward and catch-up sessions are committed; all others are automatic.
  bool committed() const { return reason && database::committed_reason(*reason); }
  bool has_reason(std::string_view r) const { return reason && *reason == r; }
};

// Every scheduled session and every session dated `from` or later, in storage order (date,
// then time): all that planning looks at.
std::vector<PlanSession> read_sessions(database::Store& store, Date from);

// What a full rebuild of `day` reads besides its inputs, read earlier by a caller inside the
// write transaction the rebuild joins.
struct PlanReading {
  Date day;
  std::vector<PlanTopic> topics;  // read_topics of get_plan_topics, with the stored settings
  // read_sessions(store, day), when nothing has been written to the sessions since; else unset
  // and the rebuild reads them itself.
  std::optional<std::vector<PlanSession>> sessions;
};

// recalculate_schedule of every topic from `records` (the ones left out read from storage),
// planning from `reading` instead of reading the topics and sessions again when the rebuild's
// day is the reading's: the rebuild reads only these and the day, so from the same reading it
// plans the same.
void recalculate_schedule_from(database::Store& store, const PlanRecords& records, PlanReading reading);

}  // namespace quillet::scheduler

// The one form in which the planner writes a new review session.
#include "backend/database/session_rules.h"
#include "backend/scheduler/placement.h"
#include "common/uuid.h"

namespace quillet::scheduler {

// Builds the record in memory only; nothing is stored here. Each call draws a fresh id, so calling
// twice for one topic and day gives two distinct sessions.
database::NewSession _make_session(const PlanTopic& topic, std::string_view date, std::string_view reason,
                                   bool is_rescheduled, const std::optional<std::string>& original_date) {
  database::NewSession s;
  s.id = new_uuid4();
  s.topic_id = topic.id;
  s.topic_name = topic.name;
  s.subject = topic.subject;
  s.scheduled_date = std::string(date);
  s.scheduled_duration = topic.duration.get();
  s.status = database::STATUS_SCHEDULED;
  s.is_rescheduled = is_rescheduled;
  // A missing or empty original date falls back to the session's own day, so a later reader finds
  // a day here whenever `date` has one.
  s.original_date = original_date && !original_date->empty() ? *original_date : std::string(date);
  s.reschedule_reason = std::string(reason);
  s.created_at = now_timestamp();
  return s;
}

// Formats the day and hands over to the text overload, which keeps the fallback for
// `original_date` in one place.
database::NewSession _make_session(const PlanTopic& topic, Date date, std::string_view reason, bool is_rescheduled,
                                   const std::optional<std::string>& original_date) {
  return _make_session(topic, format_date(date), reason, is_rescheduled, original_date);
}

}  // namespace quillet::scheduler

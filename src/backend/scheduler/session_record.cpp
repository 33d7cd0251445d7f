// The one form in which the planner writes a new review session.
#include "backend/scheduler/placement.h"
#include "common/uuid.h"

namespace quillet::scheduler {

Json _make_session(const PlanTopic& topic, std::string_view date, std::string_view reason, bool is_rescheduled,
                   const std::optional<std::string>& original_date) {
  const std::int64_t duration = topic.duration.get();
  Json s = Json::object();
  s["id"] = new_uuid4();
  s["topic_id"] = topic.id;
  s["topic_name"] = topic.name;
  s["subject"] = topic.subject;
  s["scheduled_date"] = std::string(date);
  s["scheduled_time"] = nullptr;
  s["scheduled_duration"] = duration;
  s["status"] = "scheduled";
  s["is_rescheduled"] = is_rescheduled ? 1 : 0;
  s["original_date"] = original_date && !original_date->empty() ? *original_date : std::string(date);
  s["reschedule_reason"] = std::string(reason);
  s["created_at"] = now_timestamp();
  return s;
}

Json _make_session(const PlanTopic& topic, Date date, std::string_view reason, bool is_rescheduled,
                   const std::optional<std::string>& original_date) {
  return _make_session(topic, format_date(date), reason, is_rescheduled, original_date);
}

}  // namespace quillet::scheduler

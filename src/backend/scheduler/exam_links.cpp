// Which exams bear on a topic, and the nearest of them.
#include "backend/scheduler/placement.h"

#include "common/convert.h"
#include "common/json_text.h"

namespace quillet::scheduler {

// Accepts a list or a text that parses to one; anything else becomes an empty list, so callers can
// iterate without checking.
Json _exam_topic_ids(const Json& exam) {
  const Json& ids = field(exam, "topic_ids");
  if (ids.is_array()) return ids;
  if (ids.is_string()) {
    auto parsed = try_parse_json(ids.get_ref<const std::string&>());
    if (parsed && parsed->is_array()) return *parsed;
  }
  return Json::array();
}

// An explicit link list decides alone, so a linked exam with an empty list bears on no topic. An
// unlinked exam without a subject bears on all of them.
bool exam_bears_on(const PlanExam& exam, const PlanTopic& topic) {
  if (exam.linked) {
    for (const std::string& id : exam.topic_ids)
      if (id == topic.id) return true;
    return false;
  }
  return exam.subject_key.empty() || exam.subject_key == topic.subject_key;
}

// The pointers refer into exams and hold only while that vector is unchanged.
std::vector<const PlanExam*> _exams_for_topic(const PlanTopic& topic, const std::vector<PlanExam>& exams) {
  std::vector<const PlanExam*> out;
  for (const PlanExam& e : exams)
    if (exam_bears_on(e, topic)) out.push_back(&e);
  return out;
}

NearestExam _nearest_exam_info(const PlanTopic& topic, const std::vector<PlanExam>& exams, Date today) {
  NearestExam nearest;
  for (const PlanExam& e : exams) {
    if (!e.date || *e.date <= today || !exam_bears_on(e, topic)) continue;
    // Strictly earlier, so of two exams on one date the first listed supplies the importance.
    if (!nearest.date || *e.date < *nearest.date) {
      nearest.date = e.date;
      nearest.importance = e.importance.get();
    }
  }
  return nearest;
}

bool exam_pressure(const PlanTopic& topic, const std::vector<PlanExam>& exams, Date today, std::int64_t within_days) {
  NearestExam nearest = _nearest_exam_info(topic, exams, today);
  // The limit is inclusive: with within_days at 14, an exam 14 days away counts.
  return nearest.date && days_between(today, *nearest.date) <= within_days;
}

}  // namespace quillet::scheduler

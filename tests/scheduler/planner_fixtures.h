/*
 * Builds the JSON records that the plan input types parse, and the parsed objects themselves, so
 * that a planner test spells out just the values it is about. Each parsed builder makes its record
 * with the matching record builder and hands it to the type's own from_json, so a test can start
 * from either form and both agree. Json arguments are taken by value and moved along into the
 * record. Nothing here reads a store or a clock: dates hang on one constant.
 */
#pragma once
// Small record builders for the planner tests. Days are given as offsets from a fixed today.
#include <string>

#include "backend/scheduler/plan_inputs.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::scheduler::testing {

// Inline makes this one object for all test files that include the header. Counting from a
// Wednesday, offsets 3 and 4 are the first weekend.
inline const Date TODAY = parse_date_or_fail("2025-01-01");  // a Wednesday
inline Date day(long long offset) { return add_days(TODAY, offset); }
// The text form, which the record builders below take for their dates: ds(31) stands for 1
// February 2025.
inline std::string ds(long long offset) { return format_date(day(offset)); }

// Priority and duration are Json, not numbers, so that a test can also pass null or a value of the
// wrong type.
inline Json topic_record(const std::string& id, const std::string& subject = "Math", Json priority = 3,
                         Json session_duration = nullptr) {
  return {{"id", id},
          {"name", "Topic " + id},
          {"subject", subject},
          {"priority", std::move(priority)},
          {"session_duration", std::move(session_duration)}};
}

inline PlanTopic topic(const std::string& id, const std::string& subject = "Math", Json priority = 3,
                       Json session_duration = nullptr, const PlanSettings& settings = {}) {
  return PlanTopic::from_json(topic_record(id, subject, std::move(priority), std::move(session_duration)), settings);
}

inline Json special_record(const std::string& start, const std::string& end, const std::string& type,
                           Json max_priority = 2, Json start_time = nullptr, Json end_time = nullptr,
                           const std::string& name = "") {
  // The id comes from start and type alone. Two records that differ just in end, name or times
  // share it, so a test that tells them apart by id must vary one of those two.
  return {{"id", "sd-" + start + type},
          {"name", name},
          {"start_date", start},
          {"end_date", end},
          {"date_type", type},
          {"max_priority", std::move(max_priority)},
          {"start_time", std::move(start_time)},
          {"end_time", std::move(end_time)}};
}

inline PlanSpecialDate special(const std::string& start, const std::string& end, const std::string& type,
                               Json max_priority = 2, Json start_time = nullptr, Json end_time = nullptr) {
  return PlanSpecialDate::from_json(
      special_record(start, end, type, std::move(max_priority), std::move(start_time), std::move(end_time)));
}

// Subject and topic_id have no defaults: the caller passes both, with null for the one that its
// scope does not use.
inline Json restriction_record(const std::string& scope, const std::string& start, const std::string& end, Json subject,
                               Json topic_id, const std::string& name = "Pause") {
  return {{"id", "r-" + scope + start},
          {"name", name},
          {"scope", scope},
          {"subject", std::move(subject)},
          {"topic_id", std::move(topic_id)},
          {"topic_name", nullptr},
          {"start_date", start},
          {"end_date", end}};
}

inline PlanRestriction restriction(const std::string& scope, const std::string& start, const std::string& end,
                                   Json subject, Json topic_id) {
  return PlanRestriction::from_json(restriction_record(scope, start, end, std::move(subject), std::move(topic_id)));
}

inline Json exam_record(const std::string& date, const std::string& subject, Json topic_ids = Json::array(),
                        Json importance = 2) {
  // Date and subject form the id, so two exams of one subject on the same day get equal ids, even
  // with different topic links.
  return {{"id", "e-" + date + subject}, {"name", "Exam " + subject},           {"subject", subject},
          {"exam_date", date},           {"importance", std::move(importance)}, {"topic_ids", std::move(topic_ids)}};
}

inline PlanExam exam(const std::string& date, const std::string& subject, Json topic_ids = Json::array(),
                     Json importance = 2) {
  return PlanExam::from_json(exam_record(date, subject, std::move(topic_ids), std::move(importance)));
}

}  // namespace quillet::scheduler::testing

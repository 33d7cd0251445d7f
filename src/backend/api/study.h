#pragma once
// Pieces shared by the topic, session and statistics operations (internal to the API module):
// topic look-ups, the stored memory fields they read, the explanation of a planned session and
// the readers of their arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/database/database.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::api {

using TopicIndex = std::unordered_map<std::string, const scheduler::PlanTopic*>;
TopicIndex index_topics(const std::vector<scheduler::PlanTopic>& topics);

// The stored repetition count; absent when null or not a whole number.
std::optional<std::int64_t> repetitions_of(const Json& topic);
// The stored last review day; absent when null, empty or not a date.
std::optional<Date> last_review_of(const Json& topic);
// Predicted recall of the topic on `day` with the calibration factor k; 0.0 without a usable
// stability or a last review.
double recall_on(const Json& topic, Date day, double k);

// The calibration factor of the explanations: `memory_calibration` as a real, 1.0 when absent,
// null, zero or not a number. Unlike memory::calibration_of it is not held to [0.5, 2.0].
double why_calibration(const Json& settings);
// Why the planner put the session on its day (a session of any status; callers decide which
// sessions get one).
std::string _session_why(const Json& session, const TopicIndex& topics, const std::vector<scheduler::PlanExam>& exams,
                         double k, Date today);
// What the explanations read: settings, topics by id, exams and the explanations' factor.
struct WhyInputs {
  Json settings;
  std::vector<scheduler::PlanTopic> topics;
  TopicIndex index;  // into `topics`
  std::vector<scheduler::PlanExam> exams;
  double k = 1.0;

  // From storage: every topic, or only the topics that `sessions` name (a few look-ups by id
  // instead of reading the whole table, for short lists).
  static WhyInputs load(database::Store& store, const Json* sessions = nullptr);
  WhyInputs() = default;
  WhyInputs(WhyInputs&&) = default;  // the index stays valid: a moved vector keeps its elements
  WhyInputs(const WhyInputs&) = delete;
  WhyInputs& operator=(const WhyInputs&) = delete;
};
// Adds `why` to every session of the list: the explanation for a scheduled session, the empty
// text for any other. Reads topics, exams and settings once; the second form takes them as read.
Json& _attach_why(database::Store& store, Json& sessions, Date today);
Json& attach_why(Json& sessions, const WhyInputs& inputs, Date today);

// The sessions of `day` as get_today_sessions lists them when `day` is today: none on a day
// off, on a reduced day only the topics it allows, open ones first, the most fragile first; each
// with `timer`, its study timer now (session_timer.h).
Json day_session_list(database::Store& store, Date day);

}  // namespace quillet::api

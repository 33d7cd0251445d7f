// Topic look-ups, stored memory fields, session explanations and argument readers.
#include "backend/api/study.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "backend/database/database.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/placement.h"
#include "common/convert.h"
#include "common/errors.h"
#include "common/rounding.h"

namespace quillet::api {

using scheduler::PlanExam;
using scheduler::PlanTopic;

// The index holds pointers into `topics`, so that vector must outlive it and must not grow or be
// reordered meanwhile. When two topics share an id, emplace keeps the first.
TopicIndex index_topics(const std::vector<PlanTopic>& topics) {
  TopicIndex index;
  index.reserve(topics.size());
  for (const PlanTopic& t : topics) index.emplace(t.id, &t);
  return index;
}

// stored_whole reports an unusable value by returning the fallback it is given, so INT64_MIN
// serves as a marker no real count would reach, and 0 stays a genuine answer.
std::optional<std::int64_t> repetitions_of(const Json& topic) {
  const Json& reps = field(topic, "repetitions");
  constexpr std::int64_t unusable = INT64_MIN;
  const std::int64_t n = stored_whole(reps, unusable);
  if (n == unusable) return std::nullopt;
  return n;
}

std::optional<Date> last_review_of(const Json& topic) { return stored_date(field(topic, "last_review_date")); }

double recall_on(const Json& topic, Date day, double k) {
  auto state = memory::state_of(topic);
  if (!state) return 0.0;
  auto last = last_review_of(topic);
  if (!last) return 0.0;
  // A day before the last review counts as no time elapsed instead of a negative span. The factor
  // stretches the stability, not the result: stability 10 with k 1.5 is judged as stability 15.
  const double elapsed = static_cast<double>(std::max<long long>(0, days_between(*last, day)));
  return memory::retrievability(elapsed, state->stability * k);
}

double why_calibration(const Json& settings) {
  auto k = try_real(field(settings, "memory_calibration"));
  // NaN needs its own test, as it compares unequal to 0.0 and would otherwise spread into every
  // recall figure.
  if (!k || *k == 0.0 || std::isnan(*k)) return 1.0;
  return *k;
}

// The first reason that fits wins: a stored reschedule reason, which needs no topic, then a near
// exam, then the predicted recall, then a first session. An unknown topic or an unreadable date
// gives the empty text.
std::string _session_why(const Json& session, const TopicIndex& topics, const std::vector<PlanExam>& exams, double k,
                         Date today) {
  const Json& reason = field(session, "reschedule_reason");
  if (reason == "manual") return "Pinned by you \u2014 the planner works around it";
  if (reason == "extra") return "Added by you \u2014 extra practice on top of the plan";
  if (reason == "missed") {
    std::string original = text_or(session, "original_date");
    return "Catch-up \u2014 missed on " + (original.empty() ? std::string("a previous day") : original);
  }
  if (reason == "skipped") return "Moved here when you skipped it";

  auto found = topics.find(text_or(session, "topic_id"));
  if (found == topics.end()) return "";
  const Json& date = field(session, "scheduled_date");
  std::optional<Date> day = date.is_string() ? parse_date(date.get_ref<const std::string&>()) : std::nullopt;
  if (!day) return "";
  const PlanTopic& topic = *found->second;

  const scheduler::NearestExam exam = scheduler::_nearest_exam_info(topic, exams, today);
  // The strict comparison keeps n at 1 or more, so a session on the exam day itself is no
  // preparation. With an exam on 24 June, a session on 10 June reads "14 days", one on 23 June "1
  // day", and one on 9 June falls through to the recall text.
  if (exam.date && *day < *exam.date) {
    const long long n = days_between(*day, *exam.date);
    if (n <= 14)
      return "Exam preparation \u2014 " + std::to_string(n) + (n == 1 ? " day" : " days") + " before the exam";
  }
  // The last review is required as well because recall_on answers 0.0 without one, which would be
  // shown as a recall of 0%. Such a topic gets the first-session text instead.
  auto state = memory::state_of(topic.record);
  if (state && state->stability != 0.0 && last_review_of(topic.record)) {
    // Halves go to the even neighbour: a recall of 0.625 is shown as 62%.
    const double p = round_half_even(recall_on(topic.record, *day, k) * 100.0);
    return "Optimal timing \u2014 recall will be \u2248" + std::to_string(static_cast<long long>(p)) +
           "% here, the sweet spot where reviewing strengthens memory most";
  }
  return "First session \u2014 starts the memory clock for this topic";
}

WhyInputs WhyInputs::load(database::Store& store, const Json* sessions) {
  // One snapshot for all of it: a read per topic, each its own transaction, costs far more.
  database::ReadTransaction snapshot(store);
  WhyInputs in;
  in.settings = store.get_settings();
  Json topics;
  // A null pointer means every topic, while an empty list means none of them. Ids are gathered
  // once each in order of appearance, so sessions of topics a, b, a ask for a and b.
  if (sessions) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> ids;
    for (const Json& s : *sessions) {
      const Json& id = field(s, "topic_id");
      if (!id.is_string() || !seen.insert(id.get<std::string>()).second) continue;
      ids.push_back(id.get<std::string>());
    }
    topics = store.get_topics(ids);
  } else {
    topics = store.get_all_topics();
  }
  in.topics = scheduler::read_topics(std::move(topics), scheduler::PlanSettings::from_json(in.settings));
  // Must follow the assignment of in.topics, since the index points at that vector's elements.
  in.index = index_topics(in.topics);
  in.exams = scheduler::read_exams(store.get_all_exams());
  in.k = why_calibration(in.settings);
  return in;
}

// Loads every topic, whatever the sessions name. For a short list, WhyInputs::load with the list
// followed by attach_why reads less.
Json& _attach_why(database::Store& store, Json& sessions, Date today) {
  return attach_why(sessions, WhyInputs::load(store), today);
}

// Changes the sessions in place, replacing any `why` already there, and returns the same list.
Json& attach_why(Json& sessions, const WhyInputs& in, Date today) {
  for (Json& session : sessions)
    session["why"] =
        field(session, "status") == "scheduled" ? _session_why(session, in.index, in.exams, in.k, today) : "";
  return sessions;
}

}  // namespace quillet::api

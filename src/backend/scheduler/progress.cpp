// Exam readiness and the study streak.
#include "backend/scheduler/progress.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/memory/memory.h"
#include "backend/memory/weights.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/rounding.h"

namespace quillet::scheduler {
namespace {

constexpr int GOOD = 3;

std::optional<Date> last_review_of(const Json& topic) { return stored_date(field(topic, "last_review_date")); }

// One topic's memory as the readiness figures carry it forward: the stored state, then each
// planned review taken as a Good one.
class CarriedMemory {
 public:
  CarriedMemory(const PlanTopic& topic, double k, const memory::Weights& weights)
      : k_(k), weights_(weights), last_(last_review_of(topic.record)) {
    if (std::optional<memory::MemoryState> state = memory::state_of(topic.record)) {
      d_ = state->difficulty;
      s_ = state->stability;
    }
  }
  void review(Date day) {
    const double elapsed = last_ ? static_cast<double>(std::max<long long>(0, days_between(*last_, day))) : 0.0;
    const memory::MemoryState next = memory::update_memory(d_, s_, elapsed, GOOD, k_, weights_);
    d_ = next.difficulty;
    s_ = next.stability;
    last_ = day;
  }
  // Predicted recall on `day` (none before a first review).
  double recall_on(Date day) const {
    if (!s_ || !last_) return 0.0;
    return memory::retrievability(static_cast<double>(std::max<long long>(0, days_between(*last_, day))), *s_ * k_);
  }

 private:
  double k_;
  const memory::Weights& weights_;
  std::optional<double> d_, s_;
  std::optional<Date> last_;
};

// What both readiness figures start from: the exam's day, the topics it covers and each one's
// planned reviews from today up to the day before the exam, in date order.
struct ReadinessBasis {
  Date today, exam_day;
  double k = 1.0;
  memory::Weights weights = memory::W;
  std::vector<const PlanTopic*> pool;
  std::unordered_map<std::string, std::vector<Date>> reviews;

  const std::vector<Date>& reviews_of(const PlanTopic& t) const {
    static const std::vector<Date> none;
    auto it = reviews.find(t.id);
    return it == reviews.end() ? none : it->second;
  }
};

// Null for an exam without a readable date that is today or later, or one that covers no topic.
// `each_planned` calls its argument with the topic id and day text of every scheduled session.
bool is_ahead(const PlanExam& exam) { return exam.date && *exam.date >= quillet::today(); }

// The basis without its reviews: null where the exam is not ahead or covers no topic.
std::optional<ReadinessBasis> basis_without_reviews(database::Store& store, const PlanExam& plan_exam,
                                                    const std::vector<PlanTopic>& topics) {
  if (!is_ahead(plan_exam)) return std::nullopt;
  ReadinessBasis b;
  b.today = quillet::today();
  b.exam_day = *plan_exam.date;
  for (const PlanTopic& t : topics)
    if (exam_bears_on(plan_exam, t)) b.pool.push_back(&t);
  if (b.pool.empty()) return std::nullopt;
  const Json settings = store.get_settings();
  b.k = memory::calibration_of(settings);
  b.weights = memory::weights_of(settings);
  return b;
}

// Whether a planned day counts as a review before the exam. A stored day that is no real date
// ("2026-12-24T09:00") sorts among the real ones but counts as no review, as the planner skips it.
bool counted(const std::string& text, const std::string& today_text, const std::string& exam_text) {
  return text >= today_text && text < exam_text;
}

template <class EachPlanned>
std::optional<ReadinessBasis> readiness_basis(database::Store& store, const PlanExam& plan_exam,
                                              const std::vector<PlanTopic>& topics, EachPlanned&& each_planned) {
  std::optional<ReadinessBasis> b = basis_without_reviews(store, plan_exam, topics);
  if (!b) return b;
  const std::string today_text = format_date(b->today);
  const std::string exam_text = format_date(b->exam_day);
  each_planned([&](const std::string& topic_id, const std::string& text) {
    if (!counted(text, today_text, exam_text)) return;
    if (std::optional<Date> day = parse_date(text)) b->reviews[topic_id].push_back(*day);
  });
  for (auto& [id, days] : b->reviews) std::sort(days.begin(), days.end());
  return b;
}

// The same from the planned reviews grouped by topic: only the covered topics' days are walked.
std::optional<ReadinessBasis> readiness_basis(database::Store& store, const PlanExam& plan_exam,
                                              const std::vector<PlanTopic>& topics, const PlannedReviews& planned) {
  std::optional<ReadinessBasis> b = basis_without_reviews(store, plan_exam, topics);
  if (!b) return b;
  const std::string today_text = format_date(b->today);
  const std::string exam_text = format_date(b->exam_day);
  for (const PlanTopic* t : b->pool) {
    const std::vector<PlannedReviews::Day>* days = planned.of(t->id);
    if (!days) continue;
    auto [it, added] = b->reviews.try_emplace(t->id);
    if (!added) continue;  // a topic listed twice has its reviews once
    for (const PlannedReviews::Day& d : *days)
      if (d.date && counted(d.text, today_text, exam_text)) it->second.push_back(*d.date);
    std::sort(it->second.begin(), it->second.end());
  }
  return b;
}

std::int64_t whole_percent(double sum, std::size_t n) {
  return static_cast<std::int64_t>(round_half_even(sum / static_cast<double>(n) * 100.0));
}

// The mean recall of the basis's topics on the exam day, each after its planned reviews.
std::optional<std::int64_t> readiness_on_exam_day(const std::optional<ReadinessBasis>& b) {
  if (!b) return std::nullopt;
  double sum = 0.0;
  for (const PlanTopic* t : b->pool) {
    CarriedMemory memory(*t, b->k, b->weights);
    for (Date day : b->reviews_of(*t)) memory.review(day);
    sum += memory.recall_on(b->exam_day);
  }
  return whole_percent(sum, b->pool.size());
}

}  // namespace

std::optional<std::int64_t> exam_readiness(database::Store& store, const Json& exam, const std::optional<Json>& topics,
                                           const std::optional<Json>& sessions) {
  const PlanExam plan_exam = PlanExam::from_json(exam);
  if (!is_ahead(plan_exam)) return std::nullopt;
  // The lists given are read in place (a caller passes them for every exam); only absent ones are read.
  Json read_topics_json;
  Json read_sessions;
  const Json& topic_json = topics ? *topics : (read_topics_json = store.get_all_topics());
  const Json& session_list = sessions ? *sessions : (read_sessions = store.get_all_sessions());
  const std::vector<PlanTopic> topic_list = read_topics(topic_json, PlanSettings{});
  const std::optional<ReadinessBasis> b = readiness_basis(store, plan_exam, topic_list, [&](auto&& add) {
    if (!session_list.is_array()) return;
    for (const Json& s : session_list) {
      if (text_or(s, "status") != database::STATUS_SCHEDULED) continue;
      const Json& date = field(s, "scheduled_date");
      if (date.is_string()) add(text_or(s, "topic_id"), date.get_ref<const std::string&>());
    }
  });
  return readiness_on_exam_day(b);
}

PlannedReviews::PlannedReviews(const std::vector<database::PlannedReview>& planned) {
  for (const database::PlannedReview& p : planned)
    by_topic_[p.topic_id].push_back(Day{p.scheduled_date, parse_date(p.scheduled_date)});
}

const std::vector<PlannedReviews::Day>* PlannedReviews::of(const std::string& topic_id) const {
  auto it = by_topic_.find(topic_id);
  return it == by_topic_.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> exam_readiness(database::Store& store, const Json& exam,
                                           const std::vector<PlanTopic>& topics, const PlannedReviews& planned) {
  return readiness_on_exam_day(readiness_basis(store, PlanExam::from_json(exam), topics, planned));
}

std::vector<DayReadiness> exam_readiness_by_day(database::Store& store, const Json& exam,
                                                const std::vector<PlanTopic>& topics, const PlannedReviews& planned) {
  const std::optional<ReadinessBasis> b = readiness_basis(store, PlanExam::from_json(exam), topics, planned);
  if (!b) return {};

  // The days shown: every day up to READINESS_DAYS from today, and the exam's day after them.
  const std::size_t span = static_cast<std::size_t>(days_between(b->today, b->exam_day)) + 1;
  std::vector<Date> shown;
  for (std::size_t i = 0; i < std::min(span, READINESS_DAYS); ++i)
    shown.push_back(add_days(b->today, static_cast<long long>(i)));
  if (span > READINESS_DAYS) shown.push_back(b->exam_day);
  std::vector<double> sums(shown.size(), 0.0);
  for (const PlanTopic* t : b->pool) {
    CarriedMemory memory(*t, b->k, b->weights);
    const std::vector<Date>& reviews = b->reviews_of(*t);
    std::size_t next = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // The reviews before this day are done.
      for (; next < reviews.size() && reviews[next] < shown[i]; ++next) memory.review(reviews[next]);
      sums[i] += memory.recall_on(shown[i]);
    }
  }
  std::vector<DayReadiness> out;
  out.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) out.push_back({shown[i], whole_percent(sums[i], b->pool.size())});
  return out;
}

namespace {

struct StreakDay {
  std::int64_t total = 0, done = 0;
};

// Looked up by day text only, never walked in order.
using StreakDays = std::unordered_map<std::string, StreakDay>;

void count_for_streak(StreakDays& days, const std::string& date, const std::string& status) {
  if (date.empty()) return;
  StreakDay& day = days[date];
  if (!counts_for_streak(status)) return;
  day.total += 1;
  if (status == database::STATUS_COMPLETED) day.done += 1;
}

std::int64_t streak_of(const StreakDays& days, Date today) {
  std::int64_t streak = 0;
  for (Date day = add_days(today, -1);; day = add_days(day, -1)) {
    auto it = days.find(format_date(day));
    if (it == days.end() || it->second.total == 0 || it->second.done < it->second.total) break;
    ++streak;
  }
  return streak;
}

}  // namespace

std::int64_t get_study_streak(const Json& sessions) {
  StreakDays days;
  if (sessions.is_array())
    for (const Json& s : sessions) count_for_streak(days, text_or(s, "scheduled_date"), text_or(s, "status"));
  return streak_of(days, quillet::today());
}

std::int64_t get_study_streak(database::Store& store, Date today) {
  // A day is full when it holds a completed session and none that is open (neither completed,
  // missed nor skipped); each day of the walk is looked up by its text.
  database::ReadTransaction rx(store);
  const std::unordered_set<std::string> open = store.get_open_days_before(format_date(today));
  std::int64_t streak = 0;
  for (Date day = add_days(today, -1);; day = add_days(day, -1)) {
    const std::string text = format_date(day);
    if (open.contains(text) || !store.has_completed_on(text)) break;
    ++streak;
  }
  return streak;
}

bool counts_for_streak(const std::string& status) { return status != "missed" && status != "skipped"; }

}  // namespace quillet::scheduler

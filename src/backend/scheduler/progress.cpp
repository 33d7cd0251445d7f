// Exam readiness and the study streak.
#include "backend/scheduler/progress.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "backend/database/database.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/rounding.h"

namespace quillet::scheduler {
namespace {

constexpr int GOOD = 3;

std::optional<Date> last_review_of(const Json& topic) {
  const Json& last = field(topic, "last_review_date");
  if (!truthy(last)) return std::nullopt;
  return parse_date_or_fail(last.is_string() ? last.get<std::string>() : last.dump());
}

// Predicted recall on the exam day after the topic's upcoming reviews, each a Good one.
double recall_on_exam_day(const PlanTopic& topic, std::vector<std::string> upcoming, Date exam_day, double k) {
  std::optional<memory::MemoryState> state = memory::state_of(topic.record);
  std::optional<double> d, s;
  if (state) {
    d = state->difficulty;
    s = state->stability;
  }
  std::optional<Date> last = last_review_of(topic.record);
  std::sort(upcoming.begin(), upcoming.end());
  for (const std::string& text : upcoming) {
    const Date day = parse_date_or_fail(text);
    const double elapsed = last ? static_cast<double>(std::max<long long>(0, days_between(*last, day))) : 0.0;
    memory::MemoryState next = memory::update_memory(d, s, elapsed, GOOD, k);
    d = next.difficulty;
    s = next.stability;
    last = day;
  }
  if (!s || !last) return 0.0;
  const double elapsed = static_cast<double>(std::max<long long>(0, days_between(*last, exam_day)));
  return memory::retrievability(elapsed, *s * k);
}

}  // namespace

std::optional<std::int64_t> exam_readiness(const Json& exam, const std::optional<Json>& topics,
                                           const std::optional<Json>& sessions) {
  const PlanExam plan_exam = PlanExam::from_json(exam);
  const Date today = quillet::today();
  if (!plan_exam.date || *plan_exam.date < today) return std::nullopt;
  const Date exam_day = *plan_exam.date;

  const Json topic_list = topics ? *topics : database::get_all_topics();
  const Json session_list = sessions ? *sessions : database::get_all_sessions();
  const double k = memory::calibration_of(database::get_settings());

  std::vector<PlanTopic> pool;
  for (PlanTopic& t : read_topics(topic_list, PlanSettings{}))
    if (exam_bears_on(plan_exam, t)) pool.push_back(std::move(t));
  if (pool.empty()) return std::nullopt;

  const std::string today_text = format_date(today);
  const std::string exam_text = format_date(exam_day);
  std::unordered_map<std::string, std::vector<std::string>> upcoming;
  if (session_list.is_array()) {
    for (const Json& s : session_list) {
      if (text_or(s, "status") != "scheduled") continue;
      const Json& date = field(s, "scheduled_date");
      if (!date.is_string()) continue;
      const std::string& text = date.get_ref<const std::string&>();
      // A stored day that is no real date ("2026-12-24T09:00") sorts among the real ones but
      // counts as no review, as the planner skips it.
      if (today_text <= text && text < exam_text && parse_date(text))
        upcoming[text_or(s, "topic_id")].push_back(text);
    }
  }

  double sum = 0.0;
  for (const PlanTopic& t : pool) {
    auto it = upcoming.find(t.id);
    sum += recall_on_exam_day(t, it == upcoming.end() ? std::vector<std::string>{} : it->second, exam_day, k);
  }
  const double mean = sum / static_cast<double>(pool.size());
  return static_cast<std::int64_t>(round_half_even(mean * 100.0));
}

std::vector<DayReadiness> exam_readiness_by_day(const Json& exam, const std::vector<PlanTopic>& topics,
                                               const Json& sessions) {
  const PlanExam plan_exam = PlanExam::from_json(exam);
  const Date today = quillet::today();
  if (!plan_exam.date || *plan_exam.date < today) return {};
  const Date exam_day = *plan_exam.date;
  const double k = memory::calibration_of(database::get_settings());

  std::vector<const PlanTopic*> pool;
  for (const PlanTopic& t : topics)
    if (exam_bears_on(plan_exam, t)) pool.push_back(&t);
  if (pool.empty()) return {};

  const std::string today_text = format_date(today);
  const std::string exam_text = format_date(exam_day);
  std::unordered_map<std::string, std::vector<std::string>> upcoming;
  if (sessions.is_array()) {
    for (const Json& s : sessions) {
      if (text_or(s, "status") != "scheduled") continue;
      const Json& date = field(s, "scheduled_date");
      if (!date.is_string()) continue;
      const std::string& text = date.get_ref<const std::string&>();
      if (today_text <= text && text < exam_text) upcoming[text_or(s, "topic_id")].push_back(text);
    }
  }

  const std::size_t days = static_cast<std::size_t>(days_between(today, exam_day)) + 1;
  std::vector<double> sums(days, 0.0);
  for (const PlanTopic* topic : pool) {
    const PlanTopic& t = *topic;
    std::optional<memory::MemoryState> state = memory::state_of(t.record);
    std::optional<double> d, s;
    if (state) {
      d = state->difficulty;
      s = state->stability;
    }
    std::optional<Date> last = last_review_of(t.record);
    std::vector<Date> reviews;
    if (auto it = upcoming.find(t.id); it != upcoming.end())
      for (const std::string& text : it->second) reviews.push_back(parse_date_or_fail(text));
    std::sort(reviews.begin(), reviews.end());
    std::size_t next = 0;
    for (std::size_t i = 0; i < days; ++i) {
      const Date day = add_days(today, static_cast<long long>(i));
      // The reviews before this day are done, each a Good one.
      for (; next < reviews.size() && reviews[next] < day; ++next) {
        const double elapsed =
            last ? static_cast<double>(std::max<long long>(0, days_between(*last, reviews[next]))) : 0.0;
        memory::MemoryState after = memory::update_memory(d, s, elapsed, GOOD, k);
        d = after.difficulty;
        s = after.stability;
        last = reviews[next];
      }
      if (s && last)
        sums[i] += memory::retrievability(static_cast<double>(std::max<long long>(0, days_between(*last, day))), *s * k);
    }
  }
  std::vector<DayReadiness> out;
  out.reserve(days);
  for (std::size_t i = 0; i < days; ++i)
    out.push_back({add_days(today, static_cast<long long>(i)),
                   static_cast<std::int64_t>(round_half_even(sums[i] / static_cast<double>(pool.size()) * 100.0))});
  return out;
}

namespace {

struct StreakDay {
  std::int64_t total = 0, done = 0;
};

void count_for_streak(std::map<std::string, StreakDay>& days, const std::string& date, const std::string& status) {
  if (date.empty()) return;
  StreakDay& day = days[date];
  if (status == "missed" || status == "skipped") return;
  day.total += 1;
  if (status == "completed") day.done += 1;
}

std::int64_t streak_of(const std::map<std::string, StreakDay>& days) {
  std::int64_t streak = 0;
  for (Date day = add_days(quillet::today(), -1);; day = add_days(day, -1)) {
    auto it = days.find(format_date(day));
    if (it == days.end() || it->second.total == 0 || it->second.done < it->second.total) break;
    ++streak;
  }
  return streak;
}

}  // namespace

std::int64_t get_study_streak(const Json& sessions) {
  std::map<std::string, StreakDay> days;
  if (sessions.is_array())
    for (const Json& s : sessions) count_for_streak(days, text_or(s, "scheduled_date"), text_or(s, "status"));
  return streak_of(days);
}

std::int64_t get_study_streak(const std::vector<database::SessionOutcome>& sessions) {
  std::map<std::string, StreakDay> days;
  for (const database::SessionOutcome& s : sessions) count_for_streak(days, s.scheduled_date, s.status);
  return streak_of(days);
}

}  // namespace quillet::scheduler

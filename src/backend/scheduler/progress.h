#pragma once
// Progress figures read from the plan: an exam's readiness and the study streak. Both only
// read; nothing is stored or replanned.
//
// Thread safety: no state between calls; storage is read through its own per-thread connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/database/database.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/dates.h"

#include "common/json.h"

namespace quillet::scheduler {

// Mean predicted recall on the exam day of the topics the exam covers, in whole percent (halves
// to even). Every review scheduled from today up to the day before the exam counts as a Good
// review. Topics and sessions are loaded when not given; the calibration factor is always read
// from the settings. Null for an exam date that is missing, unreadable or past, and for an exam
// that covers no topic. A topic's unreadable last review date, or an unreadable date of one of
// its counted reviews, is a failure.
std::optional<std::int64_t> exam_readiness(database::Store& store, const Json& exam,
                                           const std::optional<Json>& topics = std::nullopt,
                                           const std::optional<Json>& sessions = std::nullopt);
// The planned reviews of several exams' readiness, read once and grouped by topic: each topic's
// stored days in the order read, with the date each reads as (none for a text that is no date).
class PlannedReviews {
 public:
  explicit PlannedReviews(const std::vector<database::PlannedReview>& planned);
  struct Day {
    std::string text;
    std::optional<Date> date;
  };
  // The topic's days, null when none is planned.
  const std::vector<Day>* of(const std::string& topic_id) const;

 private:
  std::unordered_map<std::string, std::vector<Day>> by_topic_;
};

// The same from topics and planned reviews read once for several exams (`planned` as below).
std::optional<std::int64_t> exam_readiness(database::Store& store, const Json& exam,
                                           const std::vector<PlanTopic>& topics, const PlannedReviews& planned);

// The readiness the exam would have on each day from today up to its date, as if it were held
// that day: for day d, every review scheduled from today up to the day before d counts as a Good
// review. The last entry equals exam_readiness. Empty where exam_readiness answers null.
// `planned` holds the scheduled sessions (those dated before today are left out).
// An exam further out than READINESS_DAYS has those first days and then its own day only, so
// that an exam dated centuries ahead answers a chart, not millions of days.
inline constexpr std::size_t READINESS_DAYS = 731;
struct DayReadiness {
  Date day;
  std::int64_t readiness = 0;
};
std::vector<DayReadiness> exam_readiness_by_day(database::Store& store, const Json& exam,
                                                const std::vector<PlanTopic>& topics, const PlannedReviews& planned);

// Days in a row, counting back from yesterday, on which every session that counts (neither
// missed nor skipped) was completed. A day with nothing that counts ends the streak; today
// never counts.
std::int64_t get_study_streak(const Json& sessions);
// The same from the stored sessions, as it stands on `today` (counting back from the day before
// it), reading only the tallies of the days it walks.
std::int64_t get_study_streak(database::Store& store, Date today);
// Whether a session of this status counts for its day: all but missed and skipped ones.
bool counts_for_streak(const std::string& status);

}  // namespace quillet::scheduler

#pragma once
// Building blocks of every review placement: exam links, what a day allows a topic, the slot
// search and the session record.
//
// Everything here is a function of its arguments: nothing reads or writes storage. Callers
// take today once per operation and pass it in, so that one operation sees one today.
//
// Thread safety: no state is kept between calls; the day load map belongs to the caller and is
// only read here.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::scheduler {

// --- exam links -------------------------------------------------------------------------

// The exam's linked topic ids: its `topic_ids` list as it stands, or that list parsed from
// JSON text; an empty list when the field is missing, empty or unreadable.
Json _exam_topic_ids(const Json& exam);

// Whether the exam bears on the topic: with links, exactly the linked topics; without, the
// topics whose subject matches the exam's (trimmed, lower-cased); an empty exam subject
// covers every topic.
bool exam_bears_on(const PlanExam& exam, const PlanTopic& topic);
// The exams that bear on the topic, in list order.
std::vector<const PlanExam*> _exams_for_topic(const PlanTopic& topic, const std::vector<PlanExam>& exams);

struct NearestExam {
  std::optional<Date> date;     // absent when no upcoming exam bears on the topic
  std::int64_t importance = 2;  // of the first exam on that date, in list order
};
// The nearest exam after today that bears on the topic. Exams dated today or earlier, or
// without a readable date, are passed over.
NearestExam _nearest_exam_info(const PlanTopic& topic, const std::vector<PlanExam>& exams, Date today);
// True when the nearest exam is at most `within_days` days after today.
bool exam_pressure(const PlanTopic& topic, const std::vector<PlanExam>& exams, Date today,
                   std::int64_t within_days = 14);

// --- what a day allows ------------------------------------------------------------------

enum class DayKind { open, off, reduced };
struct Availability {
  DayKind kind = DayKind::open;
  std::optional<std::int64_t> ceiling;  // reduced days only: the strictest `max_priority`
  bool operator==(const Availability&) const = default;
};
// A whole-day "off" entry closes the day whatever else covers it; timed blocks count for
// nothing; reduced entries give the smallest `max_priority` among them.
Availability availability_for_date(Date day, const std::vector<PlanSpecialDate>& special_dates);
Availability availability_for_date(std::string_view day, const std::vector<PlanSpecialDate>& special_dates);

struct DayCap {
  std::int64_t cap = 0;  // largest number of scheduled sessions the day may hold; 0 when blocked
  bool blocked = false;  // the topic may not be placed on the day at all
  bool operator==(const DayCap&) const = default;
};
// The capacity of a day for a topic of `priority`. Ask with priority 1 for the count limit
// of all topics together.
DayCap _effective_cap(Date day, const PlanSettings& settings, const std::vector<PlanSpecialDate>& special_dates,
                      std::int64_t priority);
DayCap _effective_cap(std::string_view day, const PlanSettings& settings,
                      const std::vector<PlanSpecialDate>& special_dates, std::int64_t priority);

// True when a restriction covering the day pauses the topic (scope "topic", by id) or the
// subject (scope "subject", exact text). Callers pass the topic's own subject.
bool _is_restricted(Date day, const PlanTopic& topic, std::string_view subject,
                    const std::vector<PlanRestriction>& restrictions);
bool _is_restricted(std::string_view day, const PlanTopic& topic, std::string_view subject,
                    const std::vector<PlanRestriction>& restrictions);

// --- day load ---------------------------------------------------------------------------

// Scheduled sessions on one day and the sum of their durations in minutes.
struct DayLoad {
  std::int64_t count = 0;
  std::int64_t minutes = 0;
};
struct DateHash {
  std::size_t operator()(Date d) const noexcept { return std::hash<long long>()(d.time_since_epoch().count()); }
};
// The caller's day load map; a day that is missing counts 0 sessions and 0 minutes, and counts
// only grow (add_load). The days from the first one (given, or the first written) over the next
// SPAN days live in a flat array, which the slot search reads for every day it weighs; any other
// day lives in a hash map.
class DayLoads {
 public:
  static constexpr std::int64_t SPAN = 1024;
  DayLoads() = default;
  explicit DayLoads(Date first) : first_(first) {}

  DayLoad& operator[](Date day) {
    if (!first_) first_ = day;
    const std::int64_t offset = days_between(*first_, day);
    if (offset < 0 || offset >= SPAN) return rest_[day];
    const auto index = static_cast<std::size_t>(offset);
    if (index >= flat_.size()) flat_.resize(index + 1);
    return flat_[index];
  }
  DayLoad at(Date day) const {
    if (first_) {
      const std::int64_t offset = days_between(*first_, day);
      if (offset >= 0 && offset < SPAN) {
        const auto index = static_cast<std::size_t>(offset);
        return index < flat_.size() ? flat_[index] : DayLoad{};
      }
    }
    auto it = rest_.find(day);
    return it == rest_.end() ? DayLoad{} : it->second;
  }
  void clear() {
    flat_.clear();
    rest_.clear();
    next_open_.clear();
    fitting_links_.clear();
    minutes_fell_ = false;
  }
  // The first day from `day` on that holds fewer than `limit` sessions (limit >= 1). Runs of
  // full days are skipped in near-constant time: counts only grow, so a day found full stays
  // full and the links past it (kept for one limit, with path compression) stay true.
  Date first_below(Date day, std::int64_t limit) const {
    if (!first_) return day;
    const std::int64_t offset = days_between(*first_, day);
    if (offset < 0 || offset >= SPAN) return at(day).count < limit ? day : first_below_slow(day, limit);
    if (limit != next_open_limit_) {
      next_open_.clear();
      next_open_limit_ = limit;
    }
    const std::size_t root =
        skip_runs(static_cast<std::size_t>(offset), next_open_, [&](const DayLoad& l) { return l.count < limit; });
    if (root >= static_cast<std::size_t>(SPAN)) return first_below_slow(add_days(*first_, SPAN), limit);
    return add_days(*first_, static_cast<std::int64_t>(root));
  }
  // The first day from `day` on that holds fewer than `limit` sessions and at most `minutes`
  // minutes (limit >= 1, minutes >= 0, so an empty day fits). While no load of fewer than 0 minutes was added, minutes
  // only grow as counts do, so a day found over either bound stays over and runs of such days are skipped as
  // first_below skips full days (with links kept for each pair of bounds asked for).
  Date first_fitting(Date day, std::int64_t limit, std::int64_t minutes) const {
    const auto fits = [&](const DayLoad& l) { return l.count < limit && l.minutes <= minutes; };
    if (!first_ || minutes_fell_) return first_fitting_slow(day, fits);
    const std::int64_t offset = days_between(*first_, day);
    if (offset < 0 || offset >= SPAN) return first_fitting_slow(day, fits);
    const std::size_t root = skip_runs(static_cast<std::size_t>(offset), fitting_links_[{limit, minutes}], fits);
    const Date found = add_days(*first_, static_cast<std::int64_t>(root));
    return root < flat_.size() ? found : first_fitting_slow(found, fits);
  }
  // Adds one session of `minutes` to the day.
  void add(Date day, std::int64_t minutes) {
    DayLoad& l = (*this)[day];
    l.count += 1;
    l.minutes = saturating_add(l.minutes, minutes);
    if (minutes < 0) minutes_fell_ = true;
  }

 private:
  // The first flat index from `index` on whose load `fits`, or flat_.size() when none does;
  // `links` (flat index -> a later index, none fitting between) are grown to the flat days
  // and compressed along the way. A day that did not fit must never fit again.
  template <class Fits>
  std::size_t skip_runs(std::size_t index, std::vector<std::int32_t>& links, const Fits& fits) const {
    if (links.size() < flat_.size()) {
      const std::size_t from = links.size();
      links.resize(flat_.size());
      for (std::size_t i = from; i < flat_.size(); ++i) links[i] = static_cast<std::int32_t>(i);
    }
    std::size_t root = index;
    while (root < flat_.size() && !fits(flat_[root])) {
      if (links[root] == static_cast<std::int32_t>(root)) links[root] = static_cast<std::int32_t>(root + 1);
      root = static_cast<std::size_t>(links[root]);
    }
    while (index < flat_.size() && index != root) {  // path compression
      const auto next = static_cast<std::size_t>(links[index]);
      links[index] = static_cast<std::int32_t>(root);
      index = next;
    }
    return root;
  }
  Date first_below_slow(Date day, std::int64_t limit) const {
    while (at(day).count >= limit) day = add_days(day, 1);
    return day;
  }
  template <class Fits>
  Date first_fitting_slow(Date day, const Fits& fits) const {
    while (!fits(at(day))) day = add_days(day, 1);
    return day;
  }

  std::optional<Date> first_;
  std::vector<DayLoad> flat_;
  std::unordered_map<Date, DayLoad, DateHash> rest_;
  mutable std::vector<std::int32_t> next_open_;  // flat index -> a later index, no open day between
  mutable std::int64_t next_open_limit_ = -1;
  // first_fitting's links, by (limit, minutes), as next_open_; unused once minutes_fell_.
  mutable std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::int32_t>> fitting_links_;
  bool minutes_fell_ = false;  // a load of fewer than 0 minutes was added
};
using DaySet = std::set<Date>;

// Adds one session of `minutes` to the day.
inline void add_load(DayLoads& loads, Date day, std::int64_t minutes) { loads.add(day, minutes); }
inline DayLoad load_of(const DayLoads& loads, Date day) { return loads.at(day); }

// --- the slot search --------------------------------------------------------------------

struct SlotOptions {
  std::optional<Date> min_date{};       // earliest day allowed (never before tomorrow)
  std::int64_t interval_len = 1;        // the review interval behind `due`; sets the window width
  std::optional<Date> hard_deadline{};  // the last day before the topic's exam
  std::int64_t max_lookahead = 365;     // days searched beyond the window
  const DaySet* used_days = nullptr;    // days on which the topic may not be placed
};

// The day for one review of `topic` near `due`. Always answers a day; when nothing is open it
// answers the adjusted due day although that day may be blocked, full or restricted.
Date _find_slot(Date due, const DayLoads& loads, const PlanSettings& settings,
                const std::vector<PlanSpecialDate>& special_dates, const PlanTopic& topic,
                const std::vector<PlanRestriction>& restrictions, Date today, const SlotOptions& options = {});

// `late_slack` of the search window for an interval, in days (2 to 10).
std::int64_t late_slack_for(std::int64_t interval_len);

// --- the session record -----------------------------------------------------------------

// A new scheduled session of the topic on `date`, not yet stored: the Session record as typed
// values, which storage binds as they are. `original_date` absent or empty means the scheduled
// date. The duration is the topic's resolved session duration.
database::NewSession _make_session(const PlanTopic& topic, std::string_view date,
                                   std::string_view reason = database::REASON_AUTO, bool is_rescheduled = false,
                                   const std::optional<std::string>& original_date = std::nullopt);
database::NewSession _make_session(const PlanTopic& topic, Date date, std::string_view reason = database::REASON_AUTO,
                                   bool is_rescheduled = false,
                                   const std::optional<std::string>& original_date = std::nullopt);

}  // namespace quillet::scheduler

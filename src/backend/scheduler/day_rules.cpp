// What a calendar day allows a topic: special dates, the session cap and study restrictions.
#include <algorithm>

#include "backend/scheduler/placement.h"

namespace quillet::scheduler {
namespace {

// One body serves both a Date and a date text, so the two public overloads cannot drift apart in
// their rules.
template <class Day>
Availability availability_of(const Day& day, const std::vector<PlanSpecialDate>& special_dates) {
  Availability out;
  for (const PlanSpecialDate& sd : special_dates) {
    if (sd.kind == PlanSpecialDate::Kind::timed_block || sd.kind == PlanSpecialDate::Kind::other) continue;
    if (!sd.range.covers(day)) continue;
    // A day off wins over any reduced entry, including those already gathered, so the search ends
    // here.
    if (sd.kind == PlanSpecialDate::Kind::off) return {DayKind::off, std::nullopt};
    std::int64_t ceiling = sd.max_priority.get();
    out.kind = DayKind::reduced;
    // The strictest of several reduced entries holds: ceilings of 3 and 2 leave 2.
    out.ceiling = out.ceiling ? std::min(*out.ceiling, ceiling) : ceiling;
  }
  return out;
}

// n / 2 rounded toward minus infinity, for every n (the smallest one included).
std::int64_t half_down(std::int64_t n) { return n >= 0 ? n / 2 : n / 2 - (n % 2 != 0 ? 1 : 0); }

// A blocked result always carries a cap of 0. The ceiling can be read without a check because
// availability_of sets it whenever it sets the kind to reduced.
DayCap cap_of(const Availability& a, const PlanSettings& settings, std::int64_t priority) {
  const std::int64_t max = settings.max_sessions_per_day.get();
  switch (a.kind) {
    case DayKind::off:
      return {0, true};
    case DayKind::reduced:
      if (priority > *a.ceiling) return {0, true};
      // A maximum of 5 gives 2; a maximum of 1 halves to 0 and is raised to 1, so a reduced day
      // still takes one session from a topic it admits.
      return {std::max<std::int64_t>(1, half_down(max)), false};
    case DayKind::open:
      break;
  }
  return {max, false};
}

template <class Day>
bool restricted(const Day& day, const PlanTopic& topic, std::string_view subject,
                const std::vector<PlanRestriction>& restrictions) {
  for (const PlanRestriction& r : restrictions) {
    // The subject comes from the parameter and the id from the topic; a restriction with a scope
    // but no matching value set pauses nothing.
    bool pauses = (r.scope == PlanRestriction::Scope::subject && r.subject && *r.subject == subject) ||
                  (r.scope == PlanRestriction::Scope::topic && r.topic_id && *r.topic_id == topic.id);
    if (pauses && r.range.covers(day)) return true;
  }
  return false;
}

}  // namespace

Availability availability_for_date(Date day, const std::vector<PlanSpecialDate>& special_dates) {
  return availability_of(day, special_dates);
}

Availability availability_for_date(std::string_view day, const std::vector<PlanSpecialDate>& special_dates) {
  return availability_of(day, special_dates);
}

DayCap _effective_cap(Date day, const PlanSettings& settings, const std::vector<PlanSpecialDate>& special_dates,
                      std::int64_t priority) {
  return cap_of(availability_of(day, special_dates), settings, priority);
}

DayCap _effective_cap(std::string_view day, const PlanSettings& settings,
                      const std::vector<PlanSpecialDate>& special_dates, std::int64_t priority) {
  return cap_of(availability_of(day, special_dates), settings, priority);
}

// Looks at restrictions alone. Special dates are judged by _effective_cap, so a caller needs both
// answers to know whether a day is open to a topic.
bool _is_restricted(Date day, const PlanTopic& topic, std::string_view subject,
                    const std::vector<PlanRestriction>& restrictions) {
  return restricted(day, topic, subject, restrictions);
}

bool _is_restricted(std::string_view day, const PlanTopic& topic, std::string_view subject,
                    const std::vector<PlanRestriction>& restrictions) {
  return restricted(day, topic, subject, restrictions);
}

}  // namespace quillet::scheduler

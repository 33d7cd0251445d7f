// The busy times of a calendar text over a range of days, recurrences expanded (libical):
// RRULE, RDATE and EXDATE of each series, instances overridden by a RECURRENCE-ID, times in a
// zone of the calendar (its VTIMEZONE or UTC) moved to this computer's local time, floating
// times and dates taken as they are.
#include <libical/ical.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "services/calendar/calendar.h"

namespace quillet::services {
namespace {

struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A runaway rule (every minute for ever) stops here.
constexpr int MAX_INSTANCES = 20000;

std::string day_text(int y, int m, int d) {
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

// A start or end as this computer's local day and minute of the day.
struct LocalPoint {
  std::string day;
  int minute = 0;
};
LocalPoint local(icaltimetype t) {
  if (t.is_date || !t.zone)  // a date, or a floating time
    return {day_text(t.year, t.month, t.day), t.hour * 60 + t.minute};
  std::time_t when = icaltime_as_timet_with_zone(t, t.zone);
  std::tm tm{};
  localtime_r(&when, &tm);
  return {day_text(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour * 60 + tm.tm_min};
}

// An instance's identity across a series and its overrides: its start in UTC (or as written
// when floating or a date).
std::string key_of(icaltimetype t) {
  if (!t.is_date && t.zone) t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
  char out[80];
  std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return out;
}

bool is_cancelled(icalcomponent* e) {
  icalproperty* status = icalcomponent_get_first_property(e, ICAL_STATUS_PROPERTY);
  return status && icalproperty_get_status(status) == ICAL_STATUS_CANCELLED;
}

bool is_transparent(icalcomponent* e) {
  icalproperty* transp = icalcomponent_get_first_property(e, ICAL_TRANSP_PROPERTY);
  return transp && icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT;
}

// The instances that touch the days from `first_day` to `last_day` of this computer's calendar.
class Expansion {
 public:
  Expansion(std::string first_day, std::string last_day)
      : first_day_(std::move(first_day)), last_day_(std::move(last_day)) {}

  void add(icalcomponent* e, icaltimetype start, icaldurationtype length) {
    if (is_cancelled(e)) return;
    const LocalPoint s = local(start), f = local(icaltime_add(start, length));
    if (s.day > last_day_ || f.day < first_day_ || (f.day == first_day_ && f.minute == 0)) return;
    BusyEvent b;
    const char* summary = icalcomponent_get_summary(e);
    b.summary = summary ? summary : "";
    b.all_day = start.is_date;
    b.transparent = is_transparent(e);
    b.start_day = s.day;
    b.start_minute = s.minute;
    b.end_day = f.day;
    b.end_minute = f.minute;
    out.push_back(std::move(b));
  }

  std::vector<BusyEvent> out;

 private:
  std::string first_day_, last_day_;
};

// A TZID of the calendar's own VTIMEZONEs, else of libical's built-in zones.
const icaltimezone* zone_named(icalcomponent* e, const char* tzid) {
  icalcomponent* calendar = icalcomponent_get_parent(e);
  if (icaltimezone* own = calendar ? icalcomponent_get_timezone(calendar, tzid) : nullptr) return own;
  return icaltimezone_get_builtin_timezone(tzid);
}

// A time of property `p` in the zone its TZID names (libical leaves it floating).
icaltimetype with_zone(icalcomponent* e, icalproperty* p, icaltimetype t) {
  const char* tzid = icalproperty_get_parameter_as_string(p, "TZID");
  if (!t.is_date && !t.zone && tzid) t.zone = zone_named(e, tzid);
  return t;
}

icaldurationtype length_of(icalcomponent* e, icaltimetype start) {
  icaltimetype end = icalcomponent_get_dtend(e);
  if (icaltime_is_null_time(end)) {
    icaldurationtype none = icaldurationtype_null_duration();
    if (start.is_date) none.days = 1;  // an all-day event without an end lasts its day
    return none;
  }
  return icaltime_subtract(end, start);
}

void expand_series(icalcomponent* e, const std::set<std::string>& overridden, Expansion& x, icaltimetype after_last) {
  const icaltimetype start = icalcomponent_get_dtstart(e);
  if (icaltime_is_null_time(start)) return;
  const icaldurationtype length = length_of(e, start);
  std::set<std::string> excluded = overridden;
  for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(e, ICAL_EXDATE_PROPERTY)) {
    excluded.insert(key_of(with_zone(e, p, icalproperty_get_exdate(p))));
  }
  auto take = [&](icaltimetype at) {
    if (!excluded.count(key_of(at))) x.add(e, at, length);
  };

  icalproperty* rule = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
  if (!rule) {
    take(start);
  } else {
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
    if (!it) throw std::runtime_error("a recurrence rule libical cannot follow");
    int n = 0;
    for (icaltimetype at = icalrecur_iterator_next(it); !icaltime_is_null_time(at) && n < MAX_INSTANCES;
         at = icalrecur_iterator_next(it), ++n) {
      at.zone = start.zone;
      if (icaltime_compare_date_only(at, after_last) >= 0) break;
      take(at);
    }
    icalrecur_iterator_free(it);
  }
  for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(e, ICAL_RDATE_PROPERTY)) {
    icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
    icaltimetype at = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
    if (!at.zone) at.zone = start.zone;
    take(at);
  }
}

icaltimetype date_of(const std::string& day) {
  std::string compact;
  for (char ch : day)
    if (ch != '-') compact += ch;
  icaltimetype t = icaltime_from_string(compact.c_str());
  if (icaltime_is_null_time(t)) throw std::runtime_error("not a date: " + day);
  return t;
}

}  // namespace

std::vector<BusyEvent> expand_busy(const std::string& ics, const std::string& first_day, const std::string& last_day) {
  Component calendar(icalparser_parse_string(ics.c_str()));
  if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
    throw std::runtime_error("not an iCalendar text");
  tzset();  // this computer's zone as TZ says now
  const icaltimetype after_last = icaltime_add(date_of(last_day), icaldurationtype_from_int(24 * 3600));

  // Instances a RECURRENCE-ID overrides, per UID; the override stands in for them.
  std::map<std::string, std::set<std::string>> overridden;
  for (icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) continue;
    const char* uid = icalcomponent_get_uid(e);
    icalproperty* id = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
    overridden[uid ? uid : ""].insert(key_of(with_zone(e, id, icalproperty_get_recurrenceid(id))));
  }
  Expansion x(first_day, last_day);
  for (icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
      const icaltimetype start = icalcomponent_get_dtstart(e);
      if (!icaltime_is_null_time(start)) x.add(e, start, length_of(e, start));
      continue;
    }
    const char* uid = icalcomponent_get_uid(e);
    auto it = overridden.find(uid ? uid : "");
    expand_series(e, it == overridden.end() ? std::set<std::string>{} : it->second, x, after_last);
  }
  return std::move(x.out);
}

}  // namespace quillet::services

// quillet-calendar.so: iCalendar text through libical, so escaping, line folding and the line
// ends follow RFC 5545. Times are floating local times (no zone), as the plan keeps them: a
// session at 18:00 stays at 18:00 on either side of a daylight-saving change.
#include <libical/ical.h>

#include <chrono>
#include <memory>

#include "platform/services_port.h"
#include "services/calendar/calendar.h"

namespace quillet::services {
namespace {

// Writes a Calendar as iCalendar text. ics_text sets up the VCALENDAR with its header properties,
// has event() build one VEVENT for each entry, and serialises the tree at the end. The date
// helpers turn plain year, month and day numbers into libical values. Each property or event added
// to a component belongs to it from then on, so the one smart pointer on the calendar frees the
// whole tree.
struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Starting from the null date keeps is_date set, so the value is written as a date without a clock
// time.
icaltimetype date_value(const CalendarDay& day) {
  icaltimetype t = icaltime_null_date();
  t.year = day.year;
  t.month = day.month;
  t.day = day.day;
  return t;
}

CalendarDay day_after(const CalendarDay& day) {
  using namespace std::chrono;
  // Going through sys_days lets the calendar arithmetic carry over month and year ends: 2025-12-31
  // gives 2026-01-01, and 2024-02-28 gives 2024-02-29.
  const year_month_day next{sys_days{year{day.year} / month{static_cast<unsigned>(day.month)} /
                                     std::chrono::day{static_cast<unsigned>(day.day)}} +
                            days{1}};
  return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
          static_cast<int>(static_cast<unsigned>(next.day()))};
}

// The result is a raw pointer without an owner; the caller must add it to a component or free it.
icalcomponent* event(const CalendarEvent& e, icaltimetype stamp) {
  icalcomponent* out = icalcomponent_new_vevent();
  icalcomponent_add_property(out, icalproperty_new_uid(e.uid.c_str()));
  icalcomponent_add_property(out, icalproperty_new_dtstamp(stamp));
  icalcomponent_add_property(out, icalproperty_new_summary(e.summary.c_str()));
  if (!e.description.empty()) icalcomponent_add_property(out, icalproperty_new_description(e.description.c_str()));
  // With a clock time the event starts on `first` and its length comes from `minutes`; `last` is
  // not read. 90 minutes becomes 5400 seconds.
  if (e.at) {
    icaltimetype start = date_value(e.first);
    start.is_date = 0;
    start.hour = e.at->hour;
    start.minute = e.at->minute;
    start.second = 0;
    icalcomponent_add_property(out, icalproperty_new_dtstart(start));
    icalcomponent_add_property(out,
                               icalproperty_new_duration(icaldurationtype_from_int(static_cast<int>(e.minutes * 60))));
  } else {
    icalcomponent_add_property(out, icalproperty_new_dtstart(date_value(e.first)));
    // DTEND is exclusive, so an event from 3 to 5 May ends on 6 May.
    icalcomponent_add_property(out, icalproperty_new_dtend(date_value(day_after(e.last))));
    icalcomponent_add_property(out, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
  }
  if (!e.category.empty()) icalcomponent_add_property(out, icalproperty_new_categories(e.category.c_str()));
  return out;
}

std::string ics_text(const Calendar& calendar) {
  Component cal(icalcomponent_new_vcalendar());
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(cal.get(), icalproperty_new_prodid(calendar.product_id.c_str()));
  icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
  // Taken once, so the events of one text share the same DTSTAMP, which has to be in UTC although
  // the start times carry no zone.
  const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  for (const CalendarEvent& e : calendar.events) icalcomponent_add_component(cal.get(), event(e, stamp));
  char* text = icalcomponent_as_ical_string_r(cal.get());
  std::string ics = text ? text : "";
  icalmemory_free_buffer(text);
  return ics;
}

const CalendarTable TABLE = {.ics_text = &ics_text, .split_calendar = &split_calendar, .expand_busy = &expand_busy};

}  // namespace
}  // namespace quillet::services

extern "C" const quillet::services::CalendarTable* quillet_calendar_table() { return &quillet::services::TABLE; }

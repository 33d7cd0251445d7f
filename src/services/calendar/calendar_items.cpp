// The events of a calendar text, each as a calendar of its own: a CalDAV server keeps one
// event per resource.
#include <libical/ical.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "services/calendar/calendar.h"

namespace quillet::services {
namespace {

// Splits one calendar text into separate calendars, one for each event that has a UID. The parsed
// text stays whole while it is walked: the calendar's own properties and each event are cloned
// into a fresh VCALENDAR, which is then written out as text. An optional alarm goes into the
// clone, so the parsed event never changes. A text whose root is not a VCALENDAR throws.
struct ComponentDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

std::string text_of(icalcomponent* c) {
  char* text = icalcomponent_as_ical_string_r(c);
  std::string out = text ? text : "";
  icalmemory_free_buffer(text);
  return out;
}

// Takes the date fields as they stand, without converting between zones: 9 March 2025 at 23:30
// gives "2025-03-09".
std::string day_of(icaltimetype t) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.year, t.month, t.day);
  return out;
}

// A display alarm `minutes` before the start, saying the event's summary.
void add_alarm(icalcomponent* event, int minutes) {
  icalcomponent* alarm = icalcomponent_new_valarm();
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  const char* summary = icalcomponent_get_summary(event);
  icalcomponent_add_property(alarm, icalproperty_new_description(summary ? summary : "Quillet"));
  icaltriggertype trigger{};
  // A null time marks the trigger as relative, so the duration counts. 15 minutes becomes -900
  // seconds, that is, before the start.
  trigger.time = icaltime_null_time();
  trigger.duration = icaldurationtype_from_int(-minutes * 60);
  icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
  icalcomponent_add_component(event, alarm);
}

}  // namespace

std::vector<CalendarItem> split_calendar(const std::string& ics, std::optional<int> alarm_minutes) {
  Component calendar(icalparser_parse_string(ics.c_str()));
  if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
    throw std::runtime_error("not an iCalendar text");
  std::vector<CalendarItem> items;
  for (icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    const char* uid = icalcomponent_get_uid(e);
    if (!uid) continue;
    Component single(icalcomponent_new_vcalendar());
    // Properties and components have separate iterators in libical, so this inner walk does not
    // disturb the event loop.
    for (icalproperty* p = icalcomponent_get_first_property(calendar.get(), ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(calendar.get(), ICAL_ANY_PROPERTY))
      icalcomponent_add_property(single.get(), icalproperty_new_clone(p));
    // A component has one parent, and `e` still belongs to `calendar`, so a clone is added. It
    // brings along alarms the event already has.
    icalcomponent* copy = icalcomponent_new_clone(e);
    if (alarm_minutes) add_alarm(copy, *alarm_minutes);
    icalcomponent_add_component(single.get(), copy);
    items.push_back({uid, day_of(icalcomponent_get_dtstart(e)), text_of(single.get())});
  }
  return items;
}

}  // namespace quillet::services

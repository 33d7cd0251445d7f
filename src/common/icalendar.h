#pragma once
// Calendar files: plain events as iCalendar text (RFC 5545), written here rather than through a
// calendar library so that an export loads none.
//
// The text is the one libical 3.0 writes for the same events (tests/calendar compares the two):
// properties in a fixed order, TEXT values escaped (',' ';' '\' as "\,", "\;", "\\", a line
// break as "\n"; carriage returns, backspaces and form feeds dropped), lines folded below 75
// octets and ended with CRLF. Times are floating local times (no zone), as the plan keeps them:
// a session at 18:00 stays at 18:00 on either side of a daylight-saving change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::icalendar {

// A day of the calendar, as the proleptic Gregorian calendar counts it.
struct Day {
  int year = 0, month = 0, day = 0;
};
struct ClockTime {
  int hour = 0, minute = 0;
};
// One event. With `at` it starts at that floating local time on `first` and lasts `minutes`;
// without it, it is an all-day event from `first` to `last`, both included, shown as free.
// Texts end at their first NUL character.
struct Event {
  std::string uid;
  std::string summary;
  std::string description;  // "" for none
  Day first, last;
  std::optional<ClockTime> at;
  std::int64_t minutes = 0;
  std::string category;  // "" for none
};
struct Calendar {
  std::string product_id;  // PRODID
  std::vector<Event> events;
};

// The calendar as text, each event stamped (DTSTAMP) with `stamp`, seconds since the epoch in UTC.
std::string text(const Calendar& calendar, std::int64_t stamp);

}  // namespace quillet::icalendar

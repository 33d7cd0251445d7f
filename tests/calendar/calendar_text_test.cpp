// The calendar file's text (common/icalendar) against what libical writes for the same events:
// escaping, folding at every length and UTF-8 boundary, durations, days at month and year ends.
// Calendar programs and the CalDAV server read what libical writes; the text must not differ by
// a byte.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <memory>
#include <random>

#include "common/icalendar.h"

namespace quillet::icalendar {
namespace {

// DTSTAMP carries the time of writing, so both writers must be given one fixed moment or their
// texts could never be equal.
constexpr std::int64_t STAMP = 1797855723;  // 2026-12-21 12:22:03 UTC

// libical's text of the calendar, built property by property.
std::string libical_text(const Calendar& calendar, std::int64_t stamp) {
  // Starts from libical's null date, which is marked as a date without a time; the all-day branch
  // relies on that mark.
  const auto date = [](const Day& d) {
    icaltimetype t = icaltime_null_date();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    return t;
  };
  // The calendar owns the events added to it, so freeing it frees the whole tree and the events
  // need no owner of their own.
  std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> cal(icalcomponent_new_vcalendar(), &icalcomponent_free);
  // The properties come out in the order they are added, so the order of these calls is the line
  // order that text() has to match.
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(cal.get(), icalproperty_new_prodid(calendar.product_id.c_str()));
  icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
  // With the UTC zone set, the stamp is written with a trailing Z.
  const icaltimetype at = icaltime_from_timet_with_zone(static_cast<time_t>(stamp), 0, icaltimezone_get_utc_timezone());
  for (const Event& e : calendar.events) {
    icalcomponent* ev = icalcomponent_new_vevent();
    icalcomponent_add_property(ev, icalproperty_new_uid(e.uid.c_str()));
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(at));
    icalcomponent_add_property(ev, icalproperty_new_summary(e.summary.c_str()));
    // An empty description gives no line at all, not an empty one; the category below is treated
    // alike.
    if (!e.description.empty()) icalcomponent_add_property(ev, icalproperty_new_description(e.description.c_str()));
    if (e.at) {
      icaltimetype start = date(e.first);
      // Clearing the date mark turns the value into a date with a time. No zone is set, so the
      // start is written without a Z and means local time wherever it is read.
      start.is_date = 0;
      start.hour = e.at->hour;
      start.minute = e.at->minute;
      start.second = 0;
      icalcomponent_add_property(ev, icalproperty_new_dtstart(start));
      // libical takes the duration as an int of seconds. 35791394 minutes are 2147483640 seconds,
      // the last whole minute that fits; larger values wrap in this cast and text() must come out
      // the same.
      icalcomponent_add_property(
          ev, icalproperty_new_duration(icaldurationtype_from_int(static_cast<int>(e.minutes * 60))));
    } else {
      icalcomponent_add_property(ev, icalproperty_new_dtstart(date(e.first)));
      icaltimetype end = date(e.last);
      // DTEND is exclusive, so it is the day after the last one. The adjustment carries over month
      // and year ends: 31 December 2026 becomes 1 January 2027.
      icaltime_adjust(&end, 1, 0, 0, 0);
      icalcomponent_add_property(ev, icalproperty_new_dtend(end));
      // Marks the time as free, so an all-day entry does not make the day look busy; timed events
      // get no such line.
      icalcomponent_add_property(ev, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    }
    if (!e.category.empty()) icalcomponent_add_property(ev, icalproperty_new_categories(e.category.c_str()));
    icalcomponent_add_component(cal.get(), ev);
  }
  // The _r form hands over a buffer that the caller must free, hence the copy into `out` before it
  // is released.
  char* text = icalcomponent_as_ical_string_r(cal.get());
  std::string out = text ? text : "";
  icalmemory_free_buffer(text);
  return out;
}

// Without a value in `at` the event is all-day; tests set `at` and `minutes` to make it timed. The
// shared uid does no harm, as the tests compare text and never look events up.
Event all_day(std::string summary, Day first = {2026, 12, 21}, Day last = {2026, 12, 21}) {
  Event e;
  e.uid = "review-t1-2026-12-21@quillet.local";
  e.summary = std::move(summary);
  e.first = first;
  e.last = last;
  return e;
}

// Compares the complete texts, so a difference in any single event fails the whole calendar.
void expect_as_libical(const Calendar& calendar) { EXPECT_EQ(text(calendar, STAMP), libical_text(calendar, STAMP)); }

// Spells the expected text out as well, so the format is fixed here independently of libical. It
// shows comma, semicolon, backslash and newline escaped in text but the colon left alone, and a
// day off up to 31 December ending on 20270101.
TEST(CalendarText, ASmallCalendarLineByLine) {
  Event timed = all_day("Review: Cells, 25 min");
  timed.at = ClockTime{18, 30};
  timed.minutes = 25;
  timed.description = "Done; rated 8 of 10.\nnotes\\here";
  timed.category = "Biology";
  Calendar c{"-//Quillet//Quillet 1.0//EN", {timed, all_day("Day off: Trip", {2026, 12, 30}, {2026, 12, 31})}};
  EXPECT_EQ(text(c, STAMP),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillet//Quillet 1.0//EN\r\nCALSCALE:GREGORIAN\r\n"
            "BEGIN:VEVENT\r\nUID:review-t1-2026-12-21@quillet.local\r\nDTSTAMP:20261221T122203Z\r\n"
            "SUMMARY:Review: Cells\\, 25 min\r\nDESCRIPTION:Done\\; rated 8 of 10.\\nnotes\\\\here\r\n"
            "DTSTART:20261221T183000\r\nDURATION:PT25M\r\nCATEGORIES:Biology\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:review-t1-2026-12-21@quillet.local\r\nDTSTAMP:20261221T122203Z\r\n"
            "SUMMARY:Day off: Trip\r\nDTSTART;VALUE=DATE:20261230\r\nDTEND;VALUE=DATE:20270101\r\n"
            "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  expect_as_libical(c);
}

TEST(CalendarText, EscapesEveryCharacterAsLibicalDoes) {
  // The product id gets the special characters too, since it is written outside the events.
  Calendar c{"-//Quillet//x,y;z\\//EN", {}};
  // Starts at 1 because a NUL ends the text and has its own event below. From 128 on, a single
  // byte is not valid UTF-8 and must still come out as libical writes it.
  for (int ch = 1; ch < 256; ++ch) {
    const std::string one(1, static_cast<char>(ch));
    // The byte stands between letters here, at the start of the uid and alone in the description,
    // as its position may matter.
    Event e = all_day("a" + one + "b");
    e.uid = one + "@quillet.local";
    e.description = one;
    e.category = "c" + one + "d";
    c.events.push_back(e);
  }
  // The length 12 (6 + 1 + 5) is needed to get the NUL and the rest into the string; without it
  // the constructor would stop after "before".
  Event cut = all_day(std::string("before\0after", 12));  // a text ends at its first NUL
  c.events.push_back(cut);
  expect_as_libical(c);
}

// Lines of every length around the fold, with and without places to cut, and UTF-8 characters
// of two to four octets across each possible cut.
TEST(CalendarText, FoldsEveryLengthAsLibicalDoes) {
  // é, the dash and the emoji take two, three and four octets. The characters that are escaped
  // grow when written, so their lines reach the fold at shorter input lengths.
  const std::vector<std::string> units = {"x", "x y", "é", "—", "😀", ";", ":", "x\n", "\\", ","};
  Calendar c{"-//Quillet//Quillet 1.0//EN", {}};
  for (const std::string& unit : units)
    for (std::size_t length = 50; length <= 240; ++length) {
      // Whole units are added until the length is reached, so the result can be a little longer: é
      // with length 51 gives 52 octets.
      std::string s;
      while (s.size() < length) s += unit;
      Event e = all_day(s);
      // The extra letter moves the text by one octet, so the multi-octet characters meet the fold
      // at other offsets than in the summary.
      e.description = "z" + s;
      e.category = s;
      c.events.push_back(e);
    }
  expect_as_libical(c);
}

TEST(CalendarText, DurationsAndDaysAsLibicalDoes) {
  // Values on both sides of an hour (60), a day (1440) and a week (10080), where the written units
  // can change, with negative ones as well. The last two exceed an int of seconds: 40000000
  // minutes are 2400000000 seconds.
  const std::vector<std::int64_t> minutes = {0,    1,      25,     59,       60,        61,        90,      1439,
                                             1440, 1441,   10079,  10080,    10081,     20160,     50000,   -1,
                                             -25,  -10080, -10081, 35791394, -35791394, 536870912, 40000000};
  // The end of each all-day event is one day later, so these cross month ends, February with and
  // without a leap day, and year ends up to 9999.
  const std::vector<Day> days = {{2026, 1, 31},  {2026, 2, 28},  {2028, 2, 28}, {2028, 2, 29},
                                 {2026, 12, 31}, {1, 1, 1},      {1, 1, 2},     {999, 6, 30},
                                 {3000, 12, 30}, {3000, 12, 31}, {3001, 1, 1},  {9999, 12, 31}};
  Calendar c{"-//Quillet//Quillet 1.0//EN", {}};
  // Walks through the 23 durations and reuses the 12 days in turn: index 13 pairs 20160 minutes
  // with days[1], 28 February 2026, at 13:31.
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    Event e = all_day("timed", days[i % days.size()]);
    e.at = ClockTime{static_cast<int>(i % 24), static_cast<int>((i * 7) % 60)};
    e.minutes = minutes[i];
    c.events.push_back(e);
  }
  for (const Day& d : days) c.events.push_back(all_day("all day", d, d));
  c.events.push_back(all_day("a week", {2026, 12, 28}, {2027, 1, 3}));
  expect_as_libical(c);
  // A calendar without events must still have its header and end lines.
  EXPECT_EQ(text(Calendar{"p", {}}, STAMP), libical_text(Calendar{"p", {}}, STAMP)) << "no event";
}

// Random texts drawn mostly from the characters that escape, fold or cut.
TEST(CalendarText, RandomTextsAsLibicalDoes) {
  // The fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261221);
  // Holds bytes that are not valid UTF-8 on their own, \xff and \x80, next to whole characters of
  // two to four octets.
  const std::vector<std::string> alphabet = {"a",  "B",  "7", " ", ";", ":",    ",",    "\\", "\n", "\r",
                                             "\t", "\"", "é", "—", "😀", "\xff", "\x80", "\b", "\f", "\x7f"};
  // Draws a target length from 0 to `most` and adds whole pieces until it is reached, so the text
  // may run up to three octets over. Length 0 also covers properties that are left out when empty.
  const auto draw = [&](std::size_t most) {
    std::string s;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, most)(random);
    while (s.size() < n) s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return s;
  };
  Calendar c{draw(120), {}};
  for (int i = 0; i < 3000; ++i) {
    Event e = all_day(draw(260));
    e.uid = draw(100);
    e.description = draw(400);
    e.category = draw(120);
    // Each third event is timed, with durations from negative to positive: i = 0 gives -20000
    // minutes, i = 540 gives -20 and i = 543 gives 91.
    if (i % 3 == 0) {
      e.at = ClockTime{i % 24, i % 60};
      e.minutes = i * 37 - 20000;
    }
    c.events.push_back(e);
  }
  expect_as_libical(c);
}

}  // namespace
}  // namespace quillet::icalendar

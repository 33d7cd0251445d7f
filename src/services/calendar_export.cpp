// export_calendar: the plan of a date range as iCalendar text for the user's calendar program.
//
// libical builds the text, so escaping, line folding and the line ends follow RFC 5545. Times
// are floating local times (no zone), as the plan keeps them: a session at 18:00 stays at 18:00
// on either side of a daylight-saving change.
//
// UIDs stay the same from one export to the next, so importing a later export updates events
// instead of adding them again. A rebuild gives automatic sessions new ids, so their UID is made
// from the topic and the day; sessions the user placed (pinned, extra, catch-up, moved after a
// skip), exams and days off keep their records and take the UID from their id.
#include <libical/ical.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

#include "backend/api/operations.h"
#include "backend/api/ranges.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/version/version.h"
#include "common/convert.h"
#include "services/services.h"

namespace quillet::api {
namespace {

constexpr long long MAX_EXPORT_DAYS = 800;
constexpr const char* UID_DOMAIN = "@quillet.local";

struct CalendarDeleter {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Calendar = std::unique_ptr<icalcomponent, CalendarDeleter>;

icaltimetype date_value(Date day) {
  const std::chrono::year_month_day ymd{day};
  icaltimetype t = icaltime_null_date();
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return t;
}

// "HH:MM" (or "HH:MM:SS") as hours and minutes; nullopt for anything else.
std::optional<std::pair<int, int>> clock_time(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  int h = 0, m = 0;
  char tail = 0;
  if ((text.size() != 5 && text.size() != 8) || text[2] != ':') return std::nullopt;
  if (std::sscanf(text.c_str(), "%2d:%2d%c", &h, &m, &tail) < 2 || h > 23 || m > 59 || h < 0 || m < 0)
    return std::nullopt;
  return std::make_pair(h, m);
}

// One event with its UID, stamp, summary and description (none when empty).
icalcomponent* event(const std::string& uid, const std::string& summary, const std::string& description,
                     icaltimetype stamp) {
  icalcomponent* e = icalcomponent_new_vevent();
  icalcomponent_add_property(e, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(e, icalproperty_new_dtstamp(stamp));
  icalcomponent_add_property(e, icalproperty_new_summary(summary.c_str()));
  if (!description.empty()) icalcomponent_add_property(e, icalproperty_new_description(description.c_str()));
  return e;
}

// An all-day event from `first` to `last`, both included (DTEND is the day after).
void all_day(icalcomponent* e, Date first, Date last) {
  icalcomponent_add_property(e, icalproperty_new_dtstart(date_value(first)));
  icalcomponent_add_property(e, icalproperty_new_dtend(date_value(add_days(last, 1))));
  icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
}

bool is_committed(const Json& reason) {
  return reason == "manual" || reason == "skipped" || reason == "extra" || reason == "missed";
}

std::string session_description(const Json& s, const std::string& why) {
  if (field(s, "status") != "completed") return why;
  std::string out = "Done";
  if (auto rating = try_real(field(s, "rating")))
    out += ", rated " + std::to_string(static_cast<long long>(*rating)) + " of 10";
  out += ".";
  const std::string notes = text_or(s, "notes");
  if (!notes.empty()) out += "\n" + notes;
  return out;
}

}  // namespace
}  // namespace quillet::api

namespace quillet::services {

using namespace quillet::api;

Json export_calendar(API&, const Arguments& args) {
  auto range = read_range(args, MAX_EXPORT_DAYS);
  if (auto* refusal = std::get_if<Json>(&range)) return *refusal;
  const DateRange r = std::get<DateRange>(range);
  const std::string from = format_date(r.start), to = format_date(r.end);
  const Date today = quillet::today();

  Json sessions = Json::array();
  for (Json& s : database::get_sessions_in_range(from, to)) {
    const Json& status = field(s, "status");
    if (status == "scheduled" || status == "completed") sessions.push_back(std::move(s));
  }
  const WhyInputs why = WhyInputs::load(&sessions);

  Calendar cal(icalcomponent_new_vcalendar());
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(
      cal.get(),
      icalproperty_new_prodid((std::string("-//Quillet//Quillet ") + version::APP_VERSION + "//EN").c_str()));
  icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
  const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  std::int64_t events = 0;

  std::unordered_map<std::string, int> uses;  // a UID made twice gets a running number
  for (const Json& s : sessions) {
    const std::string date = text_or(s, "scheduled_date");
    const std::optional<Date> day = parse_date(date);
    if (!day) continue;
    std::string uid = is_committed(field(s, "reschedule_reason")) ? "session-" + text_or(s, "id")
                                                                  : "review-" + text_or(s, "topic_id") + "-" + date;
    if (int n = ++uses[uid]; n > 1) uid += "-" + std::to_string(n);
    uid += UID_DOMAIN;

    const std::string topic = text_or(s, "topic_name"), subject = text_or(s, "subject");
    const std::int64_t minutes = stored_whole(field(s, "scheduled_duration"), 25);
    std::string summary =
        "Review: " + topic + (subject.empty() ? "" : " (" + subject + ")") + ", " + std::to_string(minutes) + " min";
    const std::string reason =
        field(s, "status") == "scheduled" ? _session_why(s, why.index, why.exams, why.k, today) : std::string();
    icalcomponent* e = event(uid, summary, session_description(s, reason), stamp);
    if (auto at = clock_time(field(s, "scheduled_time"))) {
      icaltimetype start = date_value(*day);
      start.is_date = 0;
      start.hour = at->first;
      start.minute = at->second;
      start.second = 0;
      icalcomponent_add_property(e, icalproperty_new_dtstart(start));
      icalcomponent_add_property(e,
                                 icalproperty_new_duration(icaldurationtype_from_int(static_cast<int>(minutes * 60))));
    } else {
      all_day(e, *day, *day);
    }
    if (!subject.empty()) icalcomponent_add_property(e, icalproperty_new_categories(subject.c_str()));
    icalcomponent_add_component(cal.get(), e);
    ++events;
  }

  for (const Json& exam : database::get_all_exams()) {
    const std::optional<Date> day = parse_date(text_or(exam, "exam_date"));
    if (!day || *day < r.start || *day > r.end) continue;
    const std::string subject = text_or(exam, "subject");
    icalcomponent* e = event("exam-" + text_or(exam, "id") + UID_DOMAIN,
                             "Exam: " + text_or(exam, "name") + (subject.empty() ? "" : " (" + subject + ")"),
                             text_or(exam, "notes"), stamp);
    all_day(e, *day, *day);
    icalcomponent_add_component(cal.get(), e);
    ++events;
  }

  for (const Json& sd : database::get_all_special_dates()) {
    if (field(sd, "date_type") != "off" || (has_text(sd, "start_time") && has_text(sd, "end_time"))) continue;
    const std::optional<Date> first = parse_date(text_or(sd, "start_date"));
    const std::optional<Date> last = parse_date(text_or(sd, "end_date"));
    if (!first || !last || *last < *first || *last < r.start || *first > r.end) continue;
    icalcomponent* e = event("dayoff-" + text_or(sd, "id") + UID_DOMAIN, "Day off: " + text_or(sd, "name"),
                             "No study planned.", stamp);
    all_day(e, std::max(*first, r.start), std::min(*last, r.end));
    icalcomponent_add_component(cal.get(), e);
    ++events;
  }

  char* text = icalcomponent_as_ical_string_r(cal.get());
  std::string ics = text ? text : "";
  icalmemory_free_buffer(text);
  return Json{{"success", true}, {"events", events}, {"ics", std::move(ics)}};
}

}  // namespace quillet::services

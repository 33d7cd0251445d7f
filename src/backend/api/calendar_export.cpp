// export_calendar: the plan of a date range as a calendar file for the user's calendar program.
// The rules live here (which records become events, their UIDs, summaries and descriptions);
// the text itself is written by common/icalendar, in the program: an export loads no module.
//
// UIDs stay the same from one export to the next, so importing a later export updates events
// instead of adding them again. A rebuild gives automatic sessions new ids, so their UID is made
// from the topic and the day; sessions the user placed (pinned, extra, catch-up, moved after a
// skip), exams and days off keep their records and take the UID from their id.
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "backend/api/operations.h"
#include "backend/api/ranges.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/version/version.h"
#include "common/convert.h"
#include "common/icalendar.h"

namespace quillet::api {
namespace {

constexpr long long MAX_EXPORT_DAYS = 800;
constexpr const char* UID_DOMAIN = "@quillet.local";

icalendar::Day calendar_day(Date day) {
  const std::chrono::year_month_day ymd{day};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// "HH:MM" (or "HH:MM:SS") as hours and minutes; nullopt for anything else.
std::optional<icalendar::ClockTime> clock_time(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  int h = 0, m = 0;
  char tail = 0;
  if ((text.size() != 5 && text.size() != 8) || text[2] != ':') return std::nullopt;
  if (std::sscanf(text.c_str(), "%2d:%2d%c", &h, &m, &tail) < 2 || h > 23 || m > 59 || h < 0 || m < 0)
    return std::nullopt;
  return icalendar::ClockTime{h, m};
}

// An all-day event from `first` to `last`, both included.
icalendar::Event all_day(const std::string& uid, const std::string& summary, const std::string& description, Date first,
                         Date last) {
  // Calendar text holds no control characters; line breaks and tabs are written escaped.
  icalendar::Event e;
  e.uid = without_control_characters(uid, false);
  e.summary = without_control_characters(summary, true);
  e.description = without_control_characters(description, true);
  e.first = calendar_day(first);
  e.last = calendar_day(last);
  return e;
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

Json export_calendar(API& api, const Arguments& args) {
  database::Store& store = api.store();
  auto range = read_range(args, MAX_EXPORT_DAYS);
  if (auto* refusal = std::get_if<Json>(&range)) return *refusal;
  const DateRange r = std::get<DateRange>(range);
  const std::string from = format_date(r.start), to = format_date(r.end);
  const Date today = quillet::today();

  Json sessions = Json::array();
  for (Json& s : store.get_calendar_sessions(from, to)) {
    const Json& status = field(s, "status");
    if (status == "scheduled" || status == "completed") sessions.push_back(std::move(s));
  }
  const WhyInputs why = WhyInputs::load(store, &sessions);

  icalendar::Calendar calendar;
  calendar.product_id = std::string("-//Quillet//Quillet ") + version::APP_VERSION + "//EN";

  std::unordered_map<std::string, int> uses;  // a UID made twice gets a running number
  for (const Json& s : sessions) {
    const std::string date = text_or(s, "scheduled_date");
    const std::optional<Date> day = parse_date(date);
    if (!day) continue;
    std::string uid = database::committed_reason(field(s, "reschedule_reason"))
                          ? "session-" + text_or(s, "id")
                          : "review-" + text_or(s, "topic_id") + "-" + date;
    if (int n = ++uses[uid]; n > 1) uid += "-" + std::to_string(n);
    uid += UID_DOMAIN;

    const std::string topic = text_or(s, "topic_name"), subject = text_or(s, "subject");
    const std::int64_t minutes = stored_whole(field(s, "scheduled_duration"), 25);
    std::string summary =
        "Review: " + topic + (subject.empty() ? "" : " (" + subject + ")") + ", " + std::to_string(minutes) + " min";
    const std::string reason =
        field(s, "status") == "scheduled" ? _session_why(s, why.index, why.exams, why.k, today) : std::string();
    icalendar::Event e = all_day(uid, summary, session_description(s, reason), *day, *day);
    e.at = clock_time(field(s, "scheduled_time"));
    e.minutes = minutes;
    e.category = without_control_characters(subject, false);
    calendar.events.push_back(std::move(e));
  }

  for (const Json& exam : store.get_all_exams()) {
    const std::optional<Date> day = parse_date(text_or(exam, "exam_date"));
    if (!day || *day < r.start || *day > r.end) continue;
    const std::string subject = text_or(exam, "subject");
    calendar.events.push_back(all_day("exam-" + text_or(exam, "id") + UID_DOMAIN,
                                      "Exam: " + text_or(exam, "name") + (subject.empty() ? "" : " (" + subject + ")"),
                                      text_or(exam, "notes"), *day, *day));
  }

  for (const Json& sd : store.get_all_special_dates()) {
    if (field(sd, "date_type") != "off" || (has_text(sd, "start_time") && has_text(sd, "end_time"))) continue;
    if (has_text(sd, "busy_calendar_id")) continue;  // from a calendar of the student's own
    const std::optional<Date> first = parse_date(text_or(sd, "start_date"));
    const std::optional<Date> last = parse_date(text_or(sd, "end_date"));
    if (!first || !last || *last < *first || *last < r.start || *first > r.end) continue;
    calendar.events.push_back(all_day("dayoff-" + text_or(sd, "id") + UID_DOMAIN, "Day off: " + text_or(sd, "name"),
                                      "No study planned.", std::max(*first, r.start), std::min(*last, r.end)));
  }

  const auto events = static_cast<std::int64_t>(calendar.events.size());
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return Json{
      {"success", true}, {"events", events}, {"ics", icalendar::text(calendar, now.time_since_epoch().count())}};
}

}  // namespace

void register_calendar_export_operations(Registry& registry) { registry.add("export_calendar", export_calendar); }

}  // namespace quillet::api

/*
 * Turns the events of other calendars into special_dates records that the scheduler plans around.
 * A subscription's address is read as one or more calendar texts, these are expanded into events
 * for a window that starts today, and busy_entries maps the events to entries. Adding and
 * refreshing share that path, store the entries together with the calendar's row and then
 * recalculate the schedule. Failures to read travel as SyncError up to the public operations,
 * which put the reason in their answer.
 */
#include "backend/calendar_sync/busy.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "backend/calendar_sync/calendar_sync.h"
#include "backend/calendar_sync/dav_client.h"
#include "backend/calendar_sync/secrets.h"
#include "backend/database/calendar_records.h"
#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "common/uuid.h"
#include "platform/services.h"

namespace quillet::calendar_sync {
namespace {

using services::BusyEvent;

constexpr int DAY_MINUTES = 24 * 60;

// Minute 545 gives "09:05". The clamp turns 1440, the end of a day, into "23:59" and keeps the
// text at five characters, within the buffer.
std::string clock_text(int minute) {
  char out[8];
  minute = std::clamp(minute, 0, DAY_MINUTES - 1);
  std::snprintf(out, sizeof out, "%02d:%02d", minute / 60, minute % 60);
  return out;
}

// Null times make the entry cover whole days, while a start and an end time make it a block within
// the day. The id is new on each call, so an entry does not keep its id across refreshes.
Json entry(const std::string& name, Date first, Date last, const std::string& type, Json start_time = nullptr,
           Json end_time = nullptr) {
  return Json{{"id", new_uuid4()},
              {"name", name},
              {"start_date", format_date(first)},
              {"end_date", format_date(last)},
              {"date_type", type},
              {"max_priority", 2},
              {"start_time", std::move(start_time)},
              {"end_time", std::move(end_time)},
              {"created_at", now_timestamp()}};
}

// Minutes of the day covered by a set of intervals, overlaps counted once.
int covered(std::vector<std::pair<int, int>> spans) {
  // Once sorted, one pass is enough: `reach` is the latest end so far, and only the part of a span
  // beyond it is added. 540-660 and 600-720 give 120 + 60 = 180 minutes, not 240.
  std::sort(spans.begin(), spans.end());
  int total = 0, reach = 0;
  for (auto [from, to] : spans) {
    from = std::max(from, reach);
    if (to > from) total += to - from;
    reach = std::max(reach, to);
  }
  return total;
}

// A missing, non-numeric, zero or negative setting falls back to the default, so 0 does not make
// each busy day a reduced one.
double reduced_hours_setting(database::Store& store) {
  const Json settings = store.get_settings();
  auto it = settings.find("busy_reduced_hours");
  if (it != settings.end() && it->is_number() && it->get<double>() > 0) return it->get<double>();
  return DEFAULT_REDUCED_HOURS;
}

// webcal:// is https:// by another name.
std::string web_address(const std::string& url) {
  if (url.rfind("webcal://", 0) == 0) return "https://" + url.substr(9);
  return url;
}

// A relative path is not taken for a file; it goes on to check_address, which refuses it for
// having no scheme.
bool is_file(const std::string& url) { return !url.empty() && (url.front() == '/' || url.rfind("file://", 0) == 0); }

// The calendar texts behind a subscription: a local file, a CalDAV calendar of the account (a
// REPORT with the account's login), or a calendar file on the web.
std::vector<std::string> fetch_texts(database::Store& store, const std::string& url) {
  if (is_file(url)) {
    const std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SyncError("cannot read " + path);
    return {std::string(std::istreambuf_iterator<char>(in), {})};
  }
  const std::string address = web_address(url);
  check_address(address);
  auto account = database::get_calendar_account(store);
  // The account's login is sent only to the account's own origin; other addresses are fetched with
  // an empty one. The origins are compared as text, so an address with ":443" does not match an
  // account written without it.
  if (account && origin_of(address) == origin_of(account->url)) {
    DavClient client(account->username, password_of(*account));
    auto response = client.send(
        "REPORT", address, {"Depth: 1", "Content-Type: application/xml; charset=utf-8"},
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><c:calendar-data/>"
        "</d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"/></c:comp-filter>"
        "</c:filter></c:calendar-query>");
    // A REPORT that worked answers 207 (Multi-Status), so even a 200 is treated as an error here.
    if (response.status != 207) throw SyncError(status_reason(response.status));
    std::vector<std::string> texts;
    // Each resource brings its own calendar text, and one without calendar data is skipped.
    for (const auto& r : services::get().parse_multistatus(response.body))
      if (!r.calendar_data.empty()) texts.push_back(r.calendar_data);
    return texts;
  }
  auto response = DavClient("", "").send("GET", address);
  if (response.status != 200) throw SyncError(status_reason(response.status));
  return {response.body};
}

// `events` counts what expand_busy returned, before busy_entries drops the transparent ones or
// splits others over several days, so it need not equal the sum of the entry counts.
struct Refreshed {
  std::int64_t events = 0;
  BusyEntries entries;
};
// It is all or nothing: if one text cannot be fetched or parsed the whole read throws, and the
// callers never store half a calendar.
Refreshed read_calendar(database::Store& store, const std::string& name, const std::string& url) {
  const Date first = today(), last = add_days(first, BUSY_DAYS_AHEAD);
  std::vector<BusyEvent> events;
  for (const std::string& text : fetch_texts(store, url)) {
    try {
      auto more = services::calendar().expand_busy(text, format_date(first), format_date(last));
      events.insert(events.end(), more.begin(), more.end());
    } catch (const std::runtime_error& e) {
      // The callers catch only SyncError, so a parser failure has to be converted. fetch_texts
      // runs outside this try, which keeps its own reasons free of the "not a calendar" prefix.
      throw SyncError(std::string("not a calendar: ") + e.what());
    }
  }
  return {static_cast<std::int64_t>(events.size()),
          busy_entries(events, name, first, last, reduced_hours_setting(store))};
}

Json counts(const Refreshed& r) {
  return {{"events", r.events},
          {"days_off", r.entries.days_off},
          {"reduced_days", r.entries.reduced_days},
          {"blocks", r.entries.blocks}};
}

Json refused(const std::string& reason) { return Json{{"success", false}, {"error", reason}}; }

}  // namespace

// The first pass makes the days off and the blocks and collects the busy minutes of each day; the
// second adds a reduced entry for the days that exceed the limit. All-day events do not count
// towards those minutes.
BusyEntries busy_entries(const std::vector<BusyEvent>& events, const std::string& calendar_name, Date first, Date last,
                         double reduced_hours) {
  BusyEntries out;
  std::map<Date, std::vector<std::pair<int, int>>> busy;  // per day, the minutes taken
  for (const BusyEvent& e : events) {
    if (e.transparent) continue;
    const std::optional<Date> start = parse_date(e.start_day), end = parse_date(e.end_day);
    // An event with an unreadable date is left out rather than failing the whole calendar.
    if (!start || !end) continue;
    const std::string name = calendar_name + ": " + (e.summary.empty() ? "busy" : e.summary);
    if (e.all_day) {
      // An event from 10 to 12 May covers the 10th and 11th. An end that is not after the start
      // counts as one day.
      const Date final_day = *end > *start ? add_days(*end, -1) : *start;  // the end of an all-day event is exclusive
      const Date from = std::max(*start, first), to = std::min(final_day, last);
      // Clipping to the window turns an event that lies wholly outside it into an empty range.
      if (to < from) continue;
      out.entries.push_back(entry(name, from, to, "off"));
      ++out.days_off;
      continue;
    }
    // A timed event is cut at midnight into one block per day: Monday 22:00 to Tuesday 02:00 gives
    // 1320-1440 on Monday and 0-120 on Tuesday.
    for (Date d = std::max(*start, first); d <= std::min(*end, last); d = add_days(d, 1)) {
      const int from = d == *start ? e.start_minute : 0;
      const int to = d == *end ? e.end_minute : DAY_MINUTES;
      // An event that ends at midnight has minute 0 as its end on the last day, so that day gets
      // no block. Events of no length drop out here too.
      if (to <= from) continue;
      // The end of the day is written as 23:59, but the span kept in `busy` still holds 1440, so
      // the sum of the day is exact.
      out.entries.push_back(entry(name, d, d, "off", clock_text(from), clock_text(to == DAY_MINUTES ? to - 1 : to)));
      ++out.blocks;
      busy[d].emplace_back(from, to);
    }
  }
  for (const auto& [day, spans] : busy) {
    // The limit itself is still allowed: with 6 hours, 360 covered minutes leave the day as it is
    // and 361 make it reduced.
    if (covered(spans) <= reduced_hours * 60) continue;
    out.entries.push_back(entry(calendar_name + ": busy day", day, day, "reduced"));
    ++out.reduced_days;
  }
  return out;
}

// The calendar is read before anything is stored, so an address that cannot be read leaves no
// subscription behind. The null defaults make a missing key fail the text check, and the plain
// lookups by key further down rely on both keys being there.
Json add_busy_calendar(database::Store& store, const Json& fields) {
  if (!fields.is_object() || !fields.value("name", Json()).is_string() || !fields.value("url", Json()).is_string())
    return refused("a busy calendar needs a name and an address");
  const std::string name = fields["name"], url = fields["url"];
  if (name.empty() || url.empty()) return refused("a busy calendar needs a name and an address");
  try {
    const Refreshed r = read_calendar(store, name, url);
    database::BusyCalendar calendar{new_uuid4(), name, url, now_timestamp(), "ok", std::nullopt, r.events};
    database::store_busy_calendar(store, calendar, r.entries.entries);
    // Recalculated only after the entries are stored, as the schedule is rebuilt from the store.
    scheduler::recalculate_schedule(store);
    Json answer = {{"success", true}, {"id", calendar.id}};
    answer.update(counts(r));
    return answer;
  } catch (const SyncError& e) {
    return refused(e.what());
  }
}

Json get_busy_calendars(database::Store& store) {
  Json out = Json::array();
  for (const auto& b : database::get_busy_calendars(store))
    out.push_back({{"id", b.id},
                   {"name", b.name},
                   {"url", b.url},
                   {"last_refresh", b.last_refresh ? Json(*b.last_refresh) : Json(nullptr)},
                   {"status", b.status},
                   {"error", b.error ? Json(*b.error) : Json(nullptr)},
                   {"events", b.events}});
  return out;
}

// Each calendar succeeds or fails by itself, and the answer is a success even when none could be
// read; the caller has to look at the `error` of each one.
Json refresh_busy_calendars(database::Store& store) {
  Json calendars = Json::array();
  bool changed = false;
  for (auto b : database::get_busy_calendars(store)) {
    try {
      const Refreshed r = read_calendar(store, b.name, b.url);
      b.last_refresh = now_timestamp();
      b.status = "ok";
      b.error.reset();
      b.events = r.events;
      database::store_busy_calendar(store, b, r.entries.entries);
      changed = true;
      Json one = {{"id", b.id}};
      one.update(counts(r));
      one["error"] = nullptr;
      calendars.push_back(std::move(one));
    } catch (const SyncError& e) {
      // The previous entries stay: a calendar that cannot be read now still says the student is busy.
      database::set_busy_calendar_failure(store, b.id, e.what());
      calendars.push_back({{"id", b.id}, {"error", e.what()}});
    }
  }
  // One recalculation after the loop serves all the calendars, and it is skipped when no entries
  // were replaced.
  if (changed) scheduler::recalculate_schedule(store);
  return {{"success", true}, {"calendars", std::move(calendars)}};
}

Json delete_busy_calendar(database::Store& store, const Json& id) {
  if (!id.is_string()) return refused("a busy calendar id is text");
  if (!database::delete_busy_calendar(store, id.get<std::string>())) return refused("no such busy calendar");
  // The entries went with the calendar, so the plan can use their time again. An unknown id has
  // returned before this and costs no recalculation.
  scheduler::recalculate_schedule(store);
  return {{"success", true}};
}

}  // namespace quillet::calendar_sync

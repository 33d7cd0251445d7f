// sync_calendar: what the calendar should hold against what it holds and what was last sent.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "backend/calendar_sync/calendar_sync.h"
#include "backend/calendar_sync/dav_client.h"
#include "backend/calendar_sync/secrets.h"
#include "backend/database/calendar_records.h"
#include "backend/database/database.h"
#include "common/api_call.h"
#include "common/dates.h"
#include "platform/services.h"

namespace quillet::calendar_sync {
namespace {

using database::PublishedEvent;

// The calendar text without its DTSTAMP, which every export sets anew, as a 64-bit FNV-1a hex
// digest: a change of anything else is a change of the event.
std::string digest_of(const std::string& ics) {
  std::uint64_t hash = 14695981039346656037ULL;
  std::size_t start = 0;
  while (start < ics.size()) {
    std::size_t end = ics.find('\n', start);
    // `end` lies behind the line break, so breaks are hashed too; a last line without one runs to
    // the end of the text.
    end = end == std::string::npos ? ics.size() : end + 1;
    // The property name may be followed by a colon or, when it has parameters, by a semicolon.
    if (ics.compare(start, 8, "DTSTAMP:") != 0 && ics.compare(start, 8, "DTSTAMP;") != 0)
      for (std::size_t i = start; i < end; ++i) {
        // The XOR before the multiplication is the FNV-1a order. Changing it or the constants
        // changes the digests, and the next sync would send all events again.
        hash ^= static_cast<unsigned char>(ics[i]);
        hash *= 1099511628211ULL;
      }
    start = end;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// The resource name of an event: its UID with every byte outside the unreserved set as %XX.
std::string resource_name(const std::string& uid) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned so that those above 127 give valid indexes into `hex`. "a@b"
  // becomes "a%40b.ics", and an escaped slash keeps the name a single path segment.
  for (unsigned char ch : uid) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out + ".ics";
}

// A missing, non-integer or out-of-range setting means no value, while 0 is a valid one. The
// range, up to 10080 minutes or seven days, is tested as long long before the value is narrowed to
// int.
std::optional<int> alarm_minutes(database::Store& store) {
  const Json settings = store.get_settings();
  auto it = settings.find("calendar_alarm_minutes");
  if (it == settings.end() || !it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 10080)
    return std::nullopt;
  return it->get<int>();
}

struct Counts {
  int created = 0, updated = 0, deleted = 0, unchanged = 0;
};

// Compares three sets, matched by UID and decoded path: the exported events, the resources on the
// server and the records of what was sent. The first pass creates and updates, the second deletes,
// and the first failing request ends the sync with a SyncError.
Counts publish(database::Store& store, const ApiCall& call, const database::CalendarAccount& account,
               const DavClient& client) {
  const Date today = quillet::today();
  const std::string first_day = format_date(add_days(today, -PAST_DAYS));
  Json exported = call("export_calendar", Json::array({first_day, format_date(add_days(today, FUTURE_DAYS))}));
  if (exported.value("success", false) != true) throw SyncError("the plan could not be exported");
  const auto items = services::calendar().split_calendar(exported["ics"].get<std::string>(), alarm_minutes(store));

  // The one listing request: every resource of the calendar with its ETag.
  std::unordered_map<std::string, std::string> on_server;  // decoded path -> ETag
  // A Depth 1 listing includes the calendar itself, which must not be taken for an event.
  const std::string own_path = decoded_path(account.calendar_url);
  for (const auto& r : client.propfind(account.calendar_url, 1, "<d:getetag/><d:resourcetype/>")) {
    std::string path = decoded_path(r.href);
    if (!r.is_collection && path != own_path) on_server[path] = r.etag;
  }
  std::unordered_map<std::string, PublishedEvent> sent;
  for (auto& e : database::get_published_events(store)) sent.emplace(e.uid, std::move(e));

  Counts counts;
  std::vector<PublishedEvent> changed;
  std::vector<std::string> removed;
  std::unordered_map<std::string, bool> wanted;
  // What reached the server is kept even when a later request fails.
  struct Keep {
    database::Store& store;
    std::vector<PublishedEvent>& changed;
    std::vector<std::string>& removed;
    // The destructor runs on a normal return and on a throw alike. `keep` is declared after the
    // two vectors it refers to, so it is destroyed before them.
    ~Keep() { database::record_published(store, changed, removed); }
  } keep{store, changed, removed};
  for (const auto& item : items) {
    // Marked before the unchanged case can skip ahead, or the second pass would delete events that
    // are still planned.
    wanted[item.uid] = true;
    const std::string href = account.calendar_url + resource_name(item.uid);
    const std::string digest = digest_of(item.ics);
    auto server = on_server.find(decoded_path(href));
    auto last = sent.find(item.uid);
    // An event is skipped only if it is still on the server, its text equals what was last sent
    // and its ETag is the recorded one. A different ETag means it was edited there, and the plan's
    // version is sent again.
    if (server != on_server.end() && last != sent.end() && last->second.digest == digest &&
        (last->second.etag.empty() || last->second.etag == server->second)) {
      ++counts.unchanged;
      // No ETag was recorded when the event was sent, so the listed one is adopted now and later
      // syncs can notice edits.
      if (last->second.etag.empty()) changed.push_back({item.uid, href, server->second, digest, item.first_day});
      continue;
    }
    std::vector<std::string> headers{"Content-Type: text/calendar; charset=utf-8"};
    const bool is_new = server == on_server.end();
    // Both conditions guard the time since the listing: the server answers 412 if a new event's
    // name has been taken meanwhile or an existing event has changed.
    headers.push_back(is_new ? "If-None-Match: *" : "If-Match: " + server->second);
    auto response = client.send("PUT", href, headers, item.ics);
    if (response.status == 412) throw SyncError("the calendar changed during the sync");
    if (response.status < 200 || response.status >= 300) throw SyncError(status_reason(response.status));
    ++(is_new ? counts.created : counts.updated);
    changed.push_back({item.uid, href, response.etag, digest, item.first_day});
  }

  // Events sent before that the plan no longer has in the window go; older days stay as they were.
  for (const auto& [uid, e] : sent) {
    // The days are compared as text, which requires them to be written year first with leading
    // zeros.
    if (wanted.count(uid) || e.day < first_day) continue;
    auto server = on_server.find(decoded_path(e.href));
    // An event already missing from the server needs no request and is not counted as deleted, but
    // its record is dropped all the same.
    if (server != on_server.end()) {
      auto response = client.send("DELETE", e.href, {"If-Match: " + server->second});
      if (response.status == 412) throw SyncError("the calendar changed during the sync");
      // A 404 means someone else deleted the event after the listing, so the goal is reached.
      if ((response.status < 200 || response.status >= 300) && response.status != 404)
        throw SyncError(status_reason(response.status));
      ++counts.deleted;
    }
    removed.push_back(uid);
  }
  return counts;
}

// A static inside a function is created on first use, and C++ makes that safe between threads.
std::mutex& sync_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// The lock is taken before the account is read, so a waiting sync starts from the records the
// previous one left. Only SyncError becomes an answer; other exceptions pass to the caller.
Json sync(database::Store& store, const ApiCall& call) {
  std::lock_guard lock(sync_mutex());
  auto account = database::get_calendar_account(store);
  if (!account) return Json{{"success", false}, {"error", "no calendar account"}};
  try {
    const std::string password = password_of(*account);
    const Counts counts = publish(store, call, *account, DavClient(account->username, password));
    database::set_calendar_status(store, "ok", std::nullopt, now_timestamp());
    return Json{{"success", true},
                {"created", counts.created},
                {"updated", counts.updated},
                {"deleted", counts.deleted},
                {"unchanged", counts.unchanged}};
  } catch (const SyncError& e) {
    // By now publish has been left and its records are stored, so the next sync does not repeat
    // what already reached the server.
    database::set_calendar_status(store, "failed", std::string(e.what()), std::nullopt);
    return Json{{"success", false}, {"error", e.what()}};
  }
}

}  // namespace quillet::calendar_sync

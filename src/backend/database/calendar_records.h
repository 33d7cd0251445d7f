#pragma once
// The calendar sync state of this machine: the one account and what was last sent to its
// calendar (neither is part of an export or a backup; the password is never stored here), and
// the busy calendars. Each function is one operation of the store it is given, as its methods are.
#include <optional>
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "common/json.h"

namespace quillet::database {

struct CalendarAccount {
  std::string url, username, calendar_url;
  std::optional<std::string> last_sync;  // timestamp string of the last sync that succeeded
  std::string status;                    // "pending", "syncing", "ok" or "failed"
  std::optional<std::string> error;      // why the last sync failed
};

// An event as last sent: its resource, the ETag the server gave it and the digest of its text.
struct PublishedEvent {
  std::string uid, href, etag, digest, day;
};

std::optional<CalendarAccount> get_calendar_account(Store& store);
// Replaces the account; what was sent to another account's calendar is forgotten with it.
void save_calendar_account(Store& store, const CalendarAccount& account);
void set_calendar_status(Store& store, const std::string& status, const std::optional<std::string>& error,
                         const std::optional<std::string>& last_sync);
void delete_calendar_account(Store& store);

std::vector<PublishedEvent> get_published_events(Store& store);
// One transaction: `changed` rows inserted or replaced, `removed` uids deleted.
void record_published(Store& store, const std::vector<PublishedEvent>& changed,
                      const std::vector<std::string>& removed);

// Busy calendars the plan works around, and the days off, reduced days and blocked times each
// one put into special_dates (marked with its id in busy_calendar_id).
struct BusyCalendar {
  std::string id, name, url;
  std::optional<std::string> last_refresh;  // timestamp string of the last refresh that worked
  std::string status;                       // "ok" or "failed"
  std::optional<std::string> error;
  std::int64_t events = 0;
};

std::vector<BusyCalendar> get_busy_calendars(Store& store);
std::optional<BusyCalendar> get_busy_calendar(Store& store, const std::string& id);
// One transaction: the calendar stored (inserted or replaced) with `entries` (special_dates
// records without busy_calendar_id) in place of the ones it had.
void store_busy_calendar(Store& store, const BusyCalendar& calendar, const Json& entries);
void set_busy_calendar_failure(Store& store, const std::string& id, const std::string& error);
// The calendar and its entries; false when there was none.
bool delete_busy_calendar(Store& store, const std::string& id);

}  // namespace quillet::database

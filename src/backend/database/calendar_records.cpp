/*
 * Keeps the calendar account, the events last sent and the busy calendars in the store, turning
 * rows into structs and back. Each function passes a lambda with its SQL to read or write, and
 * statements that belong together share one lambda. Optional fields travel as SQL nulls through
 * or_null and come back through optional_text. Blocked times live in special_dates, tied to their
 * busy calendar by busy_calendar_id, so storing or deleting a calendar touches both tables.
 */
#include "backend/database/calendar_records.h"

#include "backend/database/records.h"
#include "backend/database/store.h"

namespace quillet::database {

using detail::read;
using detail::write;

namespace {
std::optional<std::string> optional_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}
// Only a missing value becomes null; an empty string stays a string and reads back as one.
Json or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The values fill BusyCalendar by position, so their order must match its fields. A null in a
// required text column makes get throw, while an events value that is not an integer counts as 0.
BusyCalendar from_row(const Json& r) {
  return {r["id"].get<std::string>(),
          r["name"].get<std::string>(),
          r["url"].get<std::string>(),
          optional_text(r["last_refresh"]),
          r["status"].get<std::string>(),
          optional_text(r["error"]),
          r["events"].is_number_integer() ? r["events"].get<std::int64_t>() : 0};
}

}  // namespace

std::optional<CalendarAccount> get_calendar_account(Store& store) {
  Json row = read(store, [](sql::Connection& c) {
    return detail::select_one(c, "SELECT * FROM calendar_account WHERE id = 1", {});
  });
  if (!row.is_object()) return std::nullopt;
  return CalendarAccount{row["url"].get<std::string>(),          row["username"].get<std::string>(),
                         row["calendar_url"].get<std::string>(), optional_text(row["last_sync"]),
                         row["status"].get<std::string>(),       optional_text(row["error"])};
}

void save_calendar_account(Store& store, const CalendarAccount& a) {
  write(store, [&](sql::Connection& c) {
    // Saving the same account again also empties this table, even if only its status differs.
    detail::run(c, "DELETE FROM calendar_published", {});
    // The row has the fixed id 1, which get_calendar_account and set_calendar_status look for.
    // Unlike the latter, this overwrites last_sync even with null.
    detail::run(c,
                "INSERT OR REPLACE INTO calendar_account (id, url, username, calendar_url, last_sync, status, error) "
                "VALUES (1, ?, ?, ?, ?, ?, ?)",
                {a.url, a.username, a.calendar_url, or_null(a.last_sync), a.status, or_null(a.error)});
  });
}

void set_calendar_status(Store& store, const std::string& status, const std::optional<std::string>& error,
                         const std::optional<std::string>& last_sync) {
  write(store, [&](sql::Connection& c) {
    // A missing last_sync keeps the stored time, while a missing error clears the stored one: a
    // failure passed without a time still shows when the last sync worked. Without an account row
    // nothing changes.
    detail::run(c, "UPDATE calendar_account SET status = ?, error = ?, last_sync = coalesce(?, last_sync) WHERE id = 1",
                {status, or_null(error), or_null(last_sync)});
  });
}

void delete_calendar_account(Store& store) {
  write(store, [](sql::Connection& c) {
    detail::run(c, "DELETE FROM calendar_published", {});
    detail::run(c, "DELETE FROM calendar_account", {});
  });
}

// The query has no ORDER BY, so callers can't rely on the order of the events.
std::vector<PublishedEvent> get_published_events(Store& store) {
  Json rows =
      read(store, [](sql::Connection& c) { return detail::select_rows(c, "SELECT * FROM calendar_published"); });
  std::vector<PublishedEvent> out;
  out.reserve(rows.size());
  for (const Json& r : rows)
    out.push_back({r["uid"].get<std::string>(), r["href"].get<std::string>(), r["etag"].get<std::string>(),
                   r["digest"].get<std::string>(), r["day"].get<std::string>()});
  return out;
}

void record_published(Store& store, const std::vector<PublishedEvent>& changed,
                      const std::vector<std::string>& removed) {
  // With nothing to record, no write is started.
  if (changed.empty() && removed.empty()) return;
  write(store, [&](sql::Connection& c) {
    for (const auto& e : changed)
      detail::run(c, "INSERT OR REPLACE INTO calendar_published (uid, href, etag, digest, day) VALUES (?, ?, ?, ?, ?)",
                  {e.uid, e.href, e.etag, e.digest, e.day});
    // Deletions run after the inserts, so a uid in both lists ends up removed.
    for (const auto& uid : removed) detail::run(c, "DELETE FROM calendar_published WHERE uid = ?", {uid});
  });
}

std::vector<BusyCalendar> get_busy_calendars(Store& store) {
  Json rows = read(store, [](sql::Connection& c) {
    // The id settles the order of calendars that share a name.
    return detail::select_rows(c, "SELECT * FROM busy_calendars ORDER BY name ASC, id ASC");
  });
  std::vector<BusyCalendar> out;
  for (const Json& r : rows) out.push_back(from_row(r));
  return out;
}

std::optional<BusyCalendar> get_busy_calendar(Store& store, const std::string& id) {
  Json row = read(store, [&](sql::Connection& c) {
    return detail::select_one(c, "SELECT * FROM busy_calendars WHERE id = ?", {id});
  });
  if (!row.is_object()) return std::nullopt;
  return from_row(row);
}

void store_busy_calendar(Store& store, const BusyCalendar& b, const Json& entries) {
  write(store, [&](sql::Connection& c) {
    detail::run(c,
                "INSERT OR REPLACE INTO busy_calendars (id, name, url, last_refresh, status, error, events) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {b.id, b.name, b.url, or_null(b.last_refresh), b.status, or_null(b.error), b.events});
    // Only rows marked with this calendar's id go, so other special dates stay; with empty entries
    // the calendar is left with none.
    detail::run(c, "DELETE FROM special_dates WHERE busy_calendar_id = ?", {b.id});
    for (const Json& e : entries)
      detail::run(c,
                  "INSERT INTO special_dates (id, name, start_date, end_date, date_type, max_priority, start_time, "
                  "end_time, created_at, busy_calendar_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {e["id"], e["name"], e["start_date"], e["end_date"], e["date_type"], e["max_priority"],
                   e["start_time"], e["end_time"], e["created_at"], b.id});
  });
}

void set_busy_calendar_failure(Store& store, const std::string& id, const std::string& error) {
  write(store, [&](sql::Connection& c) {
    // last_refresh, events and the calendar's special_dates rows are left alone, so the entries of
    // the last stored refresh stay in place after a failure. An unknown id changes nothing.
    detail::run(c, "UPDATE busy_calendars SET status = 'failed', error = ? WHERE id = ?", {error, id});
  });
}

bool delete_busy_calendar(Store& store, const std::string& id) {
  bool found = false;
  write(store, [&](sql::Connection& c) {
    // Must be asked before the delete below, which would make the answer false every time. The
    // deletes run whatever the answer, so entries marked with an id that has no calendar row are
    // removed too.
    found = detail::select_one(c, "SELECT id FROM busy_calendars WHERE id = ?", {id}).is_object();
    detail::run(c, "DELETE FROM special_dates WHERE busy_calendar_id = ?", {id});
    detail::run(c, "DELETE FROM busy_calendars WHERE id = ?", {id});
  });
  return found;
}

}  // namespace quillet::database

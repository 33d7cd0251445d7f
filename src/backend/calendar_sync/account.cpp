// The calendar account: the login is checked and the calendar found before anything is kept.
#include <algorithm>
#include <array>

#include "backend/calendar_sync/calendar_sync.h"
#include "backend/calendar_sync/dav_client.h"
#include "backend/calendar_sync/discovery.h"
#include "backend/calendar_sync/secrets.h"
#include "backend/database/calendar_records.h"
#include "platform/services.h"

namespace quillet::calendar_sync {
namespace {

// Expected failures are answered as data, so the operations below return this instead of letting a
// SyncError reach their caller.
Json refused(const std::string& reason) { return Json{{"success", false}, {"error", reason}}; }

// A missing key and a value that is not text both come back empty, so {"url": 5} is refused by
// set_account exactly like an account with no url.
std::string text_field(const Json& fields, const char* key) {
  auto it = fields.find(key);
  if (it == fields.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

Json or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

// Nothing is written until find_calendar has succeeded with the new login, so a wrong password or
// address leaves the previous account as it was. After that the secret is stored first and the
// database row last.
Json set_account(database::Store& store, const Json& fields) {
  if (!fields.is_object()) return refused("the account must be a map of url, username and password");
  const std::string url = text_field(fields, "url"), username = text_field(fields, "username");
  const std::string password = text_field(fields, "password");
  if (url.empty() || username.empty() || password.empty()) return refused("url, username and password are needed");
  std::optional<std::string> calendar_url;
  if (std::string given = text_field(fields, "calendar_url"); !given.empty()) calendar_url = given;

  std::string found;
  try {
    // When calendar_url is given, find_calendar sends nothing to url, so this is the only check
    // url gets before it is saved.
    check_address(url);
    if (calendar_url) check_address(*calendar_url);
    found = find_calendar(DavClient(username, password), url, calendar_url);
  } catch (const SyncError& e) {
    return refused(e.what());
  }
  // Read before the save below, because the old url and user name are needed to find the old
  // secret.
  const auto previous = database::get_calendar_account(store);
  auto stored = services::get().store_secret(secret_key(url, username), password);
  if (!stored.ok) return refused(stored.error);
  // With the same url and user name the key is the same too, and clearing it would delete the
  // password stored just above.
  if (previous && (previous->url != url || previous->username != username))
    services::get().clear_secret(secret_key(previous->url, previous->username));
  // The status stays "pending", with no last sync, until a sync sets it to "ok" or "failed".
  database::save_calendar_account(store, {url, username, found, std::nullopt, "pending", std::nullopt});
  return Json{{"success", true}, {"calendar_url", found}};
}

// Answers null when there is no account, and leaves the password out of the answer.
Json get_account(database::Store& store) {
  auto a = database::get_calendar_account(store);
  if (!a) return nullptr;
  return Json{{"url", a->url},
              {"username", a->username},
              {"calendar_url", a->calendar_url},
              {"last_sync", or_null(a->last_sync)},
              {"status", a->status},
              {"error", or_null(a->error)}};
}

// The order matters: deleting events needs the password, so the secret is cleared after them and
// the row goes last. A failure at any step returns with the row still there, so the call can be
// repeated. Without an account there is nothing to do and the answer is success.
Json remove_account(database::Store& store, bool delete_events) {
  auto account = database::get_calendar_account(store);
  if (!account) return Json{{"success", true}};
  if (delete_events) {
    try {
      DavClient client(account->username, password_of(*account));
      for (const auto& e : database::get_published_events(store)) {
        auto response = client.send("DELETE", e.href);
        // A 404 means the event is already gone, which is the wanted result.
        if ((response.status < 200 || response.status >= 300) && response.status != 404)
          throw SyncError(status_reason(response.status));
        // Recorded one by one: if the fourth of ten deletions fails, three are already forgotten
        // and a repeated call starts with the other seven.
        database::record_published(store, {}, {e.uid});
      }
    } catch (const SyncError& e) {
      return refused(e.what());
    }
  }
  auto cleared = services::get().clear_secret(secret_key(account->url, account->username));
  if (!cleared.ok) return refused(cleared.error);
  database::delete_calendar_account(store);
  return Json{{"success", true}};
}

// The match is exact and case-sensitive, and an unlisted name answers false, so a new operation
// that alters the plan has to be added here. The array size must grow with it: a size larger than
// the list would leave empty names at the end, and those match an empty `name`.
bool changes_plan(std::string_view name) {
  static constexpr std::array<std::string_view, 37> PLAN_CHANGES = {
      "add_topic",
      "update_topic",
      "delete_topic",
      "restore_topic",
      "recalculate_schedule",
      "release_sessions",
      "deep_refresh",
      "add_exam",
      "update_exam",
      "delete_exam",
      "add_special_date",
      "update_special_date",
      "delete_special_date",
      "add_study_restriction",
      "delete_study_restriction",
      "add_special_date_series",
      "update_special_date_series",
      "delete_special_date_series",
      "add_study_restriction_series",
      "update_study_restriction_series",
      "delete_study_restriction_series",
      "complete_session",
      "undo_completion",
      "skip_session",
      "unskip_session",
      "schedule_manual_session",
      "delete_session",
      "reschedule_session",
      "set_session_time",
      "check_missed_sessions",
      "restore_session",
      "import_data",
      "restore_backup",
      "update_settings",
      "add_busy_calendar",
      "refresh_busy_calendars",
      "delete_busy_calendar",
  };
  return std::find(PLAN_CHANGES.begin(), PLAN_CHANGES.end(), name) != PLAN_CHANGES.end();
}

}  // namespace quillet::calendar_sync

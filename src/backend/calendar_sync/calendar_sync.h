#pragma once
// Publishing the plan to the user's CalDAV calendar.
//
// The account (server, user name, calendar address) is kept in the database; its password only
// in the desktop's Secret Service. A sync sends the events export_calendar makes for the days
// from PAST_DAYS back to FUTURE_DAYS ahead: new ones with PUT If-None-Match, changed ones (or ones
// edited or deleted on the server) with PUT, removed ones with DELETE, both on their ETag.
// What was sent is kept (calendar_published), so a sync with nothing changed sends one listing
// request.
//
// Thread safety: every function may run on any thread; syncs of one process run one at a time.
#include <string>
#include <string_view>

#include "backend/database/database.h"
#include "common/api_call.h"
#include "common/json.h"

namespace quillet::calendar_sync {

inline constexpr int PAST_DAYS = 30;
inline constexpr int FUTURE_DAYS = 56;

// A failure with the reason shown to the user ("password refused", "server unreachable", ...).
class SyncError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operations of the same names (answers as the README lists them). A sync reads the events
// it publishes through `call` (export_calendar), so the published text is the exported one.
Json set_account(database::Store& store, const Json& fields);
Json get_account(database::Store& store);
Json remove_account(database::Store& store, bool delete_events);
Json sync(database::Store& store, const ApiCall& call);

// Whether the operation `name` can change what is published.
bool changes_plan(std::string_view name);

}  // namespace quillet::calendar_sync

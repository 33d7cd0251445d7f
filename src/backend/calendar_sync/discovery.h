#pragma once
// Finding the calendar of an account (internal to calendar_sync).
#include <optional>
#include <string>

#include "backend/calendar_sync/dav_client.h"

namespace quillet::calendar_sync {

inline constexpr const char* CALENDAR_NAME = "Quillet";

// The address of the calendar to publish to. A given `calendar_url` must be a calendar. Else the
// principal is found from `url` or the server's /.well-known/caldav, then its calendar home; a
// calendar there named "Quillet" is taken, or made with MKCALENDAR. Throws SyncError with the
// reason ("password refused", "calendar not found", ...).
std::string find_calendar(const DavClient& client, const std::string& url,
                          const std::optional<std::string>& calendar_url);

}  // namespace quillet::calendar_sync

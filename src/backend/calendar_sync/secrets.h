#pragma once
// The account's password in the Secret Service (internal to calendar_sync).
#include <string>

#include "backend/database/calendar_records.h"
#include "platform/services_port.h"

namespace quillet::calendar_sync {

services::SecretKey secret_key(const std::string& url, const std::string& username);
// The kept password; throws SyncError when the Secret Service cannot be reached or holds none.
std::string password_of(const database::CalendarAccount& account);

}  // namespace quillet::calendar_sync

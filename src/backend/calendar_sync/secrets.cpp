/*
 * Looks up the account's password under a key of session bus address, URL and username, and turns
 * an unsuccessful lookup into a SyncError.
 */
#include "backend/calendar_sync/secrets.h"

#include "backend/calendar_sync/calendar_sync.h"
#include "platform/desktop.h"
#include "platform/services.h"

namespace quillet::calendar_sync {

services::SecretKey secret_key(const std::string& url, const std::string& username) {
  return {platform::session_bus_address(), url, username};
}

std::string password_of(const database::CalendarAccount& account) {
  auto answer = services::get().lookup_secret(secret_key(account.url, account.username));
  // A lookup can succeed and still find no password, so the two cases get different messages.
  if (!answer.ok) throw SyncError(answer.error);
  if (!answer.password) throw SyncError("the password is missing from the Secret Service: set the account again");
  return *answer.password;
}

}  // namespace quillet::calendar_sync

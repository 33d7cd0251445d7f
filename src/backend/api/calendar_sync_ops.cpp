// The calendar account and the sync of the plan to it (see calendar_sync/calendar_sync.h).
#include "backend/api/operations.h"
#include "backend/calendar_sync/busy.h"
#include "backend/calendar_sync/calendar_sync.h"

namespace quillet::api {

// Each handler passes the store and its arguments to calendar_sync and returns that answer
// unchanged. Setting an account is the one operation that also asks the API for a sync, and
// sync_calendar the one that hands over the caller too. Where get() is used, a missing first
// argument becomes an empty object.
void register_calendar_sync_operations(Registry& registry) {
  registry.add("set_calendar_account", [](API& api, const Arguments& args) {
    Json answer = calendar_sync::set_account(api.store(), args.get(0, Json::object()));
    // A sync is requested only after the account was accepted. An answer without "success" counts
    // as a failure, so a refused account starts nothing.
    if (answer.value("success", false)) api.request_calendar_sync();
    return answer;
  });
  registry.add("get_calendar_account",
               [](API& api, const Arguments&) { return calendar_sync::get_account(api.store()); });
  registry.add("remove_calendar_account", [](API& api, const Arguments& args) {
    const Json options = args.get(0, Json::object());
    // The object check runs first, so an argument of another kind keeps the events; they are
    // deleted only on an explicit true.
    return calendar_sync::remove_account(api.store(),
                                         options.is_object() && options.value("delete_events", false) == true);
  });
  registry.add("sync_calendar",
               [](API& api, const Arguments&) { return calendar_sync::sync(api.store(), api.caller()); });

  registry.add("add_busy_calendar", [](API& api, const Arguments& args) {
    return calendar_sync::add_busy_calendar(api.store(), args.get(0, Json::object()));
  });
  registry.add("get_busy_calendars",
               [](API& api, const Arguments&) { return calendar_sync::get_busy_calendars(api.store()); });
  registry.add("refresh_busy_calendars",
               [](API& api, const Arguments&) { return calendar_sync::refresh_busy_calendars(api.store()); });
  registry.add("delete_busy_calendar", [](API& api, const Arguments& args) {
    return calendar_sync::delete_busy_calendar(api.store(), args.at(0));
  });
}

}  // namespace quillet::api

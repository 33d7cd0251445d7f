// check_update, download_update, skip_update, open_release_page and the download's progress.
#include <optional>
#include <regex>

#include "backend/api/operations.h"
#include "backend/database/database.h"
#include "backend/updater/updater.h"
#include "backend/version/version.h"
#include "common/convert.h"
#include "common/dates.h"
#include "common/notification_text.h"

namespace quillet::api {
namespace {

// An automatic check_update asks again only once this many hours lie behind the stored stamp.
constexpr int UPDATE_CHECK_HOURS = 6;

// Seconds since the epoch of a local date and time read as if it were UTC; only differences
// of two such values are used.
long long seconds_of(const LocalDateTime& t) {
  // The day count is widened before it is multiplied, as the seconds outgrow 32 bits in 2038. One
  // day after the epoch at 01:00:05 gives 86400 + 3600 + 5 = 90005.
  return static_cast<long long>(t.date.time_since_epoch().count()) * 86400 + t.hour * 3600LL + t.minute * 60LL +
         t.second;
}

// An ISO date, or date and time ("T" or a blank between, minutes or seconds, a fraction).
std::optional<LocalDateTime> parse_stamp(const std::string& text) {
  // The time part is optional as a whole, and a date alone counts as midnight. A zone suffix such
  // as "Z" does not match, and the fraction is accepted but dropped.
  static const std::regex form(R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  auto date = parse_date(m[1].str());
  if (!date) return std::nullopt;
  LocalDateTime t{*date};
  if (m[2].matched) {
    t.hour = std::stoi(m[2]);
    t.minute = std::stoi(m[3]);
    t.second = m[4].matched ? std::stoi(m[4]) : 0;
    // The pattern only counts digits, so 24:00 or a second of 60 gets this far and is refused
    // here.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  }
  return t;
}

// A stamp that is empty, unreadable or no string counts as no check, so the next one goes ahead.
// With a stamp of 09:00, 14:59:59 is still recent (21599 < 21600) and 15:00:00 is not.
bool checked_recently(const Json& stamp, const LocalDateTime& now) {
  if (!stamp.is_string()) return false;
  auto then = parse_stamp(stamp.get<std::string>());
  if (!then) return false;
  return seconds_of(now) - seconds_of(*then) < UPDATE_CHECK_HOURS * 3600LL;
}

Json check_update(API& api, const Arguments& args) {
  database::Store& store = api.store();
  bool manual = truthy(args.get(0, false));
  Json settings = store.get_settings();
  LocalDateTime now = local_now();
  if (!manual && checked_recently(settings.value("update_last_check", Json("")), now))
    return Json{{"available", false}, {"reason", "checked recently"}};
  Json result = updater::check(updater::build_config(), updater::preferred_assets());
  // Written before the error is looked at, so a failed automatic check also waits out the
  // interval. A manual check neither obeys the stamp nor moves it.
  if (!manual) store.update_settings(Json{{"update_last_check", format_timestamp(now)}});
  if (!result["error"].is_null())
    return Json{
        {"available", false}, {"reason", "offline"}, {"error", result["error"]}, {"current", version::APP_VERSION}};
  const Json& skipped = settings.value("update_skipped", Json(""));
  // Only the exact version skipped is held back; a different one is offered again, and a manual
  // check shows even the skipped one.
  if (!manual && result["available"] == true && skipped.is_string() && result["version"] == skipped)
    return Json{{"available", false}, {"reason", "skipped by user"}};
  return result;
}

Json download_update(API&, const Arguments& args) {
  Json result = updater::download(args.at(0), args.get(1), updater::build_config());
  if (result["ok"] == true) updater::reveal(result["path"].get<std::string>());
  return result;
}

Json skip_update(API& api, const Arguments& args) {
  database::Store& store = api.store();
  // There is one slot, so skipping another version replaces the earlier choice.
  store.update_settings(Json{{"update_skipped", as_text(args.at(0))}});
  return Json{{"success", true}};
}

Json open_release_page(API& api, const Arguments&) {
  // The address comes from the build's configuration, not from the caller's arguments.
  return api.call("open_external", Json::array({updater::build_config().releases_page()}));
}

// How far the running download got, for the progress bar of the pages.
Json get_update_progress(API&, const Arguments&) {
  auto p = updater::download_progress();
  return Json{{"active", p.active}, {"received", p.received}, {"total", p.total}};
}

}  // namespace

void register_update_operations(Registry& registry) {
  registry.add("check_update", check_update);
  registry.add("download_update", download_update);
  registry.add("skip_update", skip_update);
  registry.add("open_release_page", open_release_page);
  registry.add("get_update_progress", get_update_progress);
}

}  // namespace quillet::api

/*
 * Works out which calendar address to publish to. A given calendar address is only verified;
 * otherwise the search goes from the server address to the principal, to its calendar home and to
 * the calendar named CALENDAR_NAME, which is created if the home has none. Each href is resolved
 * against the address that was asked, and the resulting calendar address ends in a slash, because
 * publishing appends resource names to it. MKCALENDAR is the only request here that changes the
 * server.
 */
#include "backend/calendar_sync/discovery.h"

#include "backend/calendar_sync/calendar_sync.h"
#include "platform/services.h"

namespace quillet::calendar_sync {
namespace {

using services::DavResource;

// Five redirects are followed with up to six requests; a sixth redirect counts as finding nothing.
constexpr int MAX_REDIRECTS = 5;

// Without the slash, resolve would drop the last segment of a home address, and appended names
// would run into it.
std::string with_slash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

// What a PROPFIND of `start` (following redirects: a well-known address usually redirects)
// tells: the start itself is a calendar, or the principal it names; both empty when neither.
struct Found {
  std::string calendar, principal;
};
// An unhelpful answer gives an empty Found instead of an error, so find_calendar can try the next
// address. Transport failures, 401 and 403 still throw from the client, so a wrong password ends
// the search at once.
Found look_at(const DavClient& client, std::string address) {
  for (int hop = 0; hop <= MAX_REDIRECTS; ++hop) {
    auto response = client.send_propfind(address, 0, "<d:current-user-principal/><d:resourcetype/>");
    if (response.status >= 300 && response.status < 400 && !response.location.empty()) {
      // `address` is replaced, not just followed, because the hrefs of the final answer are
      // relative to where it came from.
      address = resolve(address, response.location);
      continue;  // send() checks the new address: a redirect never leaves TLS
    }
    if (response.status != 207) return {};
    for (const DavResource& r : services::get().parse_multistatus(response.body)) {
      // A resource that is itself a calendar wins over the principal it names.
      if (r.is_calendar) return {with_slash(resolve(address, r.href)), {}};
      if (!r.principal_hrefs.empty()) return {{}, resolve(address, r.principal_hrefs.front())};
    }
    return {};
  }
  return {};
}

// When the server names several homes, the first one is used.
std::string calendar_home(const DavClient& client, const std::string& principal) {
  for (const DavResource& r : client.propfind(principal, 0, "<c:calendar-home-set/>"))
    if (!r.calendar_home_hrefs.empty()) return with_slash(resolve(principal, r.calendar_home_hrefs.front()));
  throw SyncError("calendar not found: the server names no calendar home");
}

std::string make_calendar(const DavClient& client, const std::string& home) {
  // `home` already ends in a slash, which calendar_home sees to.
  std::string address = home + "quillet/";
  auto response =
      client.send("MKCALENDAR", address, {"Content-Type: application/xml; charset=utf-8"},
                  std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
                              "<d:displayname>") +
                      CALENDAR_NAME +
                      "</d:displayname><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
                      "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>");
  // Only 201 (Created) proves that the calendar was made. A 403 does not get this far, as the
  // client throws "access denied" for it.
  if (response.status == 201) return address;
  throw SyncError("calendar not found, and the server does not let Quillet make one (HTTP " +
                  std::to_string(response.status) + "): give the calendar's address");
}

}  // namespace

std::string find_calendar(const DavClient& client, const std::string& url,
                          const std::optional<std::string>& calendar_url) {
  // A given address is final: if it is no calendar the call fails rather than falling back to the
  // search.
  if (calendar_url) {
    for (const DavResource& r : client.propfind(*calendar_url, 0, "<d:resourcetype/>"))
      if (r.is_calendar) return with_slash(*calendar_url);
    throw SyncError("calendar not found: " + *calendar_url + " is no calendar");
  }
  Found found = look_at(client, url);
  if (found.calendar.empty() && found.principal.empty())
    found = look_at(client, origin_of(url) + "/.well-known/caldav");
  if (!found.calendar.empty()) return found.calendar;
  if (found.principal.empty()) throw SyncError("calendar not found: the server offers no CalDAV account here");

  const std::string home = calendar_home(client, found.principal);
  // Depth 1 lists the home and its direct children. The match is by type and exact display name,
  // so a calendar of that name at another address than make_calendar's is reused.
  for (const DavResource& r : client.propfind(home, 1, "<d:resourcetype/><d:displayname/>"))
    if (r.is_calendar && r.display_name == CALENDAR_NAME) return with_slash(resolve(home, r.href));
  return make_calendar(client, home);
}

}  // namespace quillet::calendar_sync

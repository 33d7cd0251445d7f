#pragma once
// The port of the services modules: everything the program asks of the large libraries, in
// plain values. The program and the modules share this header and common/, nothing else; a
// module never calls into the program except through an ApiCall the program hands it.
//
//   quillet-services.so  HTTPS transfers and URL parsing (libcurl over OpenSSL), file digests
//                        (OpenSSL), the session bus (GIO), the page server (libmicrohttpd)
//   quillet-calendar.so  reading iCalendar text (libical): the published plan split into
//                        events, busy calendars expanded
//
// Each module answers its table from one extern "C" entry, looked up by name when the module
// is loaded (platform/services.h); no module registers anything while it is being loaded.
//
// Thread safety: every function of a table may be called from any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/api_call.h"

namespace quillet::services {

// One HTTPS GET. The caller has already decided that the address may be contacted.
struct HttpRequest {
  std::string address;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  long timeout_seconds = 15;  // for connecting, and the longest wait for a byte of the answer
  // Where connections really go, in curl's forms: "host:port:address" (resolve) or
  // "host:port:connect-host:connect-port" (connect-to).
  std::vector<std::string> redirects;
  std::string extra_ca_file;  // a certificate authority trusted beside the system's; "" for none
};
// Receives the body piece by piece; answering false ends the transfer as "too_large".
using BodySink = std::function<bool(std::string_view piece)>;
// Told the length the server announced (0 when it did not) before the body arrives.
using LengthHint = std::function<void(std::uint64_t)>;

// The host and the path of an absolute URL as written; a part is nullopt when it has none.
struct UrlParts {
  std::optional<std::string> host, path;
};

struct Notification {
  std::string app_name;       // "Quillet"
  std::string app_icon;       // a themed icon name
  std::string desktop_entry;  // the application's desktop entry id, as a hint to the server
  std::string summary;        // plain text
  std::string body_markup;    // the body in the notification markup (escaped characters)
  std::string body_plain;     // the same body as plain text
};

enum class PortChoice {
  exact,      // the port asked for or failure
  fall_back,  // the port asked for, else a free loopback port of our own
};

// The loopback page server: the `ui` folder over HTTP on 127.0.0.1, and in browser mode the
// API under POST /api/<operation>.
//
//   std::unique_ptr<PageServer> server = make_page_server(ui_dir);
//   int port = server->bind(version::HTTP_PORT, PortChoice::fall_back);  // listening from here on
//   std::thread serving([&] { server->serve(); });
//
// Every request must name this server in its Host header (127.0.0.1:<port> or
// localhost:<port>), so a foreign site reached by DNS rebinding gets 403. Static files are
// looked up under the ui folder only: "..", dot files and symbolic links that lead out of the
// folder answer 404. Nothing is logged per request.
//
// Thread safety: configure (enable_api, bind) on one thread before serve(); serve() answers
// requests on the server's own worker threads; stop() may be called from any thread.
class PageServer {
 public:
  virtual ~PageServer() = default;
  // Adds POST /api/<operation> for each name in `operations`: the body is a JSON array of
  // arguments, handed to `call` with the name, whose JSON text is the answer; the request must
  // carry `token` in the X-Quillet-Token header. Any other name answers 404 before its body is
  // read. `call` must stay callable while the server runs.
  virtual void enable_api(ApiTextCall call, std::vector<std::string> operations, std::string token) = 0;
  // Binds the listening socket on 127.0.0.1 and answers the port bound. Port 0 asks for any
  // free port. Throws when nothing could be bound.
  virtual int bind(int port, PortChoice choice) = 0;
  virtual int port() const = 0;
  // Answers requests until stop(). REQUIRES: bind() succeeded.
  virtual void serve() = 0;
  virtual void stop() = 0;
  // The file a request path names under the ui folder, or nullopt when the path is refused
  // or names nothing. `path` is the decoded path of the request.
  virtual std::optional<std::filesystem::path> resolve(std::string_view path) const = 0;
};

// Calendar sync: one WebDAV request, the answer of a PROPFIND or REPORT, the account's password
// in the desktop's Secret Service, the events of an iCalendar text. What to send, when, and what
// an answer means is decided by the program (backend/calendar_sync).
struct DavRequest {
  std::string method;  // "PROPFIND", "PUT", "DELETE", "MKCALENDAR", "GET", "REPORT"
  std::string url;
  std::string username, password;    // sent as Basic authentication when username is not empty
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  long timeout_seconds = 20;
  // The largest answer taken; a longer one ends the transfer as "too_large" (a calendar address
  // that sends without end must not fill the memory).
  std::size_t max_body_bytes = 32u << 20;
};

struct DavResponse {
  // The transport's failure: "" when the server answered, else "unreachable", "unknown_host",
  // "timeout", "certificate_rejected", "tls_failed", "refused_scheme", "too_large" or
  // "transfer_failed".
  std::string failure;
  int status = 0;
  std::string etag, location, body;
};

// One <response> of a multistatus answer: its href as sent (percent-encoded) and the
// properties of its 2xx propstat.
struct DavResource {
  std::string href;
  std::string etag;
  std::string display_name;
  bool is_calendar = false;
  bool is_collection = false;
  std::vector<std::string> principal_hrefs;      // current-user-principal
  std::vector<std::string> calendar_home_hrefs;  // calendar-home-set
  std::string calendar_data;                     // calendar-data of a REPORT
};

// The password of one account in the Secret Service on the session bus at `bus_address`.
struct SecretKey {
  std::string bus_address;
  std::string server, username;
};
struct SecretAnswer {
  bool ok = false;
  std::optional<std::string> password;  // lookup: nullopt when none is kept
  std::string error;                    // why it failed, when !ok
};

// One busy time of a calendar, in this computer's local days and minutes. An all-day event ends on
// the day after its last (end_minute 0); a timed one may end on a later day.
struct BusyEvent {
  std::string summary;
  bool all_day = false;
  bool transparent = false;  // marked free (TRANSP:TRANSPARENT)
  std::string start_day, end_day;
  int start_minute = 0, end_minute = 0;
};

// One event of a calendar text as a calendar of its own, ready to be PUT.
struct CalendarItem {
  std::string uid;
  std::string first_day;  // "YYYY-MM-DD" of DTSTART
  std::string ics;
};

// quillet-services.so
struct ServiceTable {
  // Sends the GET with verified TLS (peer and host) over HTTPS only, redirects included.
  // Answers "" when the whole body reached the sink, else the failure's short kind
  // ("timeout", "unknown_host", "certificate_rejected", "too_large", "write_failed", ...).
  std::string (*fetch)(const HttpRequest& request, const BodySink& sink, const LengthHint& length);
  // The parts of an absolute URL as libcurl parses it; nullopt when it is not a URL.
  std::optional<UrlParts> (*parse_url)(const std::string& address);
  // Lower-case hex SHA-256 of a file; throws std::runtime_error when it cannot be read.
  std::string (*sha256_of)(const std::filesystem::path& file);
  // Sends one notification through org.freedesktop.Notifications.Notify on the bus at
  // `bus_address` and waits for the answer, all within `limit`: the markup body to a server
  // that announces "body-markup", the plain one to any other. Answers whether it was taken.
  bool (*send_notification)(const std::string& bus_address, const Notification& n, std::chrono::milliseconds limit);
  // Asks the file manager to show the file (org.freedesktop.FileManager1.ShowItems).
  bool (*show_in_file_manager)(const std::string& bus_address, const std::string& file_uri,
                               std::chrono::milliseconds limit);
  // A server of the ui folder; throws when the folder does not exist.
  std::unique_ptr<PageServer> (*make_page_server)(const std::filesystem::path& ui_dir);
  // One WebDAV request with TLS verified against the system's roots (libcurl); redirects are not
  // followed. Plain http only reaches a loopback host.
  DavResponse (*dav_request)(const DavRequest& request);
  // The <response> entries of a multistatus body (libxml2); empty when it is not one.
  std::vector<DavResource> (*parse_multistatus)(const std::string& xml);
  // The account's password in the desktop's Secret Service (libsecret).
  SecretAnswer (*store_secret)(const SecretKey& key, const std::string& password);
  SecretAnswer (*lookup_secret)(const SecretKey& key);
  SecretAnswer (*clear_secret)(const SecretKey& key);
};

// quillet-calendar.so
struct CalendarTable {
  // Each event of an iCalendar text as a calendar of its own, with a display alarm that many
  // minutes before the start when `alarm_minutes` is set. Throws std::runtime_error when the
  // text is no calendar.
  std::vector<CalendarItem> (*split_calendar)(const std::string& ics, std::optional<int> alarm_minutes);
  // The busy times of a calendar text from `first_day` to `last_day` ("YYYY-MM-DD"), recurrences
  // expanded. Throws std::runtime_error when the text is no calendar.
  std::vector<BusyEvent> (*expand_busy)(const std::string& ics, const std::string& first_day,
                                        const std::string& last_day);
};

inline constexpr const char* SERVICES_MODULE = "quillet-services.so";
inline constexpr const char* SERVICES_ENTRY = "quillet_services_table";
inline constexpr const char* CALENDAR_MODULE = "quillet-calendar.so";
inline constexpr const char* CALENDAR_ENTRY = "quillet_calendar_table";

}  // namespace quillet::services

extern "C" {
// The entries, one per module (named by SERVICES_ENTRY and CALENDAR_ENTRY).
const quillet::services::ServiceTable* quillet_services_table();
const quillet::services::CalendarTable* quillet_calendar_table();
}

/*
 * Sends WebDAV requests with one login and turns bad outcomes into SyncErrors worded for the user.
 * Both PROPFIND methods go through send, which checks the address, hands the request to the
 * platform service and throws on transport failures, 401 and 403. Other statuses are left to the
 * caller, except that propfind insists on 207. The free functions work on address text alone and
 * are shared with discovery, publishing and the busy calendars.
 */
#include "backend/calendar_sync/dav_client.h"

#include <cctype>

#include "backend/calendar_sync/calendar_sync.h"
#include "platform/services.h"

namespace quillet::calendar_sync {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 can be.
std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// A failure code not listed here still gets a reason, the general "connection failed".
std::string transport_reason(const std::string& failure) {
  if (failure == "unreachable" || failure == "timeout") return "server unreachable";
  if (failure == "unknown_host") return "server not found";
  if (failure == "certificate_rejected") return "the server's certificate is not trusted";
  if (failure == "tls_failed") return "secure connection failed";
  if (failure == "refused_scheme") return "the address must start with https://";
  if (failure == "too_large") return "the server's answer is too large";
  return "connection failed";
}

}  // namespace

void check_address(const std::string& url) {
  // Without "://" this takes the whole text, which the test below rejects before `scheme` is used.
  const std::string scheme = lower(url.substr(0, url.find("://")));
  auto parts = services::get().parse_url(url);
  if (!parts || !parts->host || url.find("://") == std::string::npos) throw SyncError("not a web address: " + url);
  if (scheme == "https") return;
  const std::string host = lower(*parts->host);
  if (scheme == "http" && (host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost")) return;
  throw SyncError("the address must start with https:// (plain http only reaches this computer)");
}

std::string origin_of(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return {};
  auto path_start = url.find('/', scheme_end + 3);
  return path_start == std::string::npos ? url : url.substr(0, path_start);
}

std::string resolve(const std::string& base, const std::string& href) {
  if (href.find("://") != std::string::npos) return href;
  if (!href.empty() && href.front() == '/') return origin_of(base) + href;
  auto last = base.rfind('/');
  return (last == std::string::npos ? base + "/" : base.substr(0, last + 1)) + href;
}

// Servers may escape the same path differently; decoded, "/a%20b" and "/a b" compare equal.
std::string decoded_path(const std::string& url_or_href) {
  std::string path = url_or_href;
  if (auto scheme_end = path.find("://"); scheme_end != std::string::npos) {
    auto start = path.find('/', scheme_end + 3);
    path = start == std::string::npos ? "/" : path.substr(start);
  }
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits are checked first, so std::stoi cannot throw, and an incomplete "%4" at the end
    // is copied as it stands. Decoding happens once: "%2541" becomes "%41".
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::string status_reason(int status) {
  if (status == 401) return "password refused";
  if (status == 403) return "access denied";
  if (status == 404) return "calendar not found";
  return "server error (HTTP " + std::to_string(status) + ")";
}

// The address is checked on each request, since it may come from a redirect or an href of the
// server and the login goes with it. The transport failure is looked at before the status, which
// means something only when an answer arrived. Statuses such as 404 and 412 are returned because
// their meaning depends on the request.
services::DavResponse DavClient::send(const std::string& method, const std::string& url,
                                      std::vector<std::string> headers, std::string body) const {
  check_address(url);
  services::DavRequest request{method, url, username_, password_, std::move(headers), std::move(body)};
  services::DavResponse response = services::get().dav_request(request);
  if (!response.failure.empty()) throw SyncError(transport_reason(response.failure));
  if (response.status == 401 || response.status == 403) throw SyncError(status_reason(response.status));
  return response;
}

// The status is not judged here, so look_at can see redirects. `props` goes into the XML unescaped
// and must be well-formed.
services::DavResponse DavClient::send_propfind(const std::string& url, int depth, const std::string& props) const {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop>" +
      props + "</d:prop></d:propfind>";
  return send("PROPFIND", url, {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"},
              body);
}

std::vector<services::DavResource> DavClient::propfind(const std::string& url, int depth,
                                                       const std::string& props) const {
  auto response = send_propfind(url, depth, props);
  if (response.status != 207) throw SyncError(status_reason(response.status));
  return services::get().parse_multistatus(response.body);
}

}  // namespace quillet::calendar_sync

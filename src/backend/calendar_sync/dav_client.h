#pragma once
// WebDAV requests of one account, with the answers that are failures turned into the reasons
// the user reads (internal to calendar_sync).
#include <string>
#include <vector>

#include "platform/services_port.h"

namespace quillet::calendar_sync {

// Throws SyncError unless `url` is https, or http to this computer (127.0.0.1, [::1], localhost).
void check_address(const std::string& url);
// `href` of an answer as an absolute address, resolved against the address it came from.
std::string resolve(const std::string& base, const std::string& href);
// "scheme://host:port" of an absolute address.
std::string origin_of(const std::string& url);
// The path of an address or href, percent-decoded, for comparing resources.
std::string decoded_path(const std::string& url_or_href);

class DavClient {
 public:
  DavClient(std::string username, std::string password)
      : username_(std::move(username)), password_(std::move(password)) {}

  // Sends one request; a transport failure, 401 and 403 throw SyncError with their reason.
  services::DavResponse send(const std::string& method, const std::string& url, std::vector<std::string> headers = {},
                             std::string body = {}) const;
  // PROPFIND of `props` (the inside of <d:prop>; prefixes d: DAV and c: CalDAV), answered as it came.
  services::DavResponse send_propfind(const std::string& url, int depth, const std::string& props) const;
  // The same, read as a multistatus.
  // A 404 throws SyncError("calendar not found"); a non-multistatus answer throws the server's status.
  std::vector<services::DavResource> propfind(const std::string& url, int depth, const std::string& props) const;

 private:
  std::string username_, password_;
};

// "server error (HTTP 503)" and the like, for an answer no caller expected.
std::string status_reason(int status);

}  // namespace quillet::calendar_sync

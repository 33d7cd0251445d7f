#pragma once
// The functions behind the table of quillet-services.so (platform/services_port.h), one file
// per library: transfer.cpp and webdav.cpp (libcurl, libxml2), digest.cpp (OpenSSL),
// desktop_bus.cpp (GIO), secret_service.cpp (libsecret), and the
// page server in app/server/.
#include "platform/services_port.h"

namespace quillet::services {

std::string fetch(const HttpRequest& request, const BodySink& sink, const LengthHint& length);
std::optional<UrlParts> parse_url(const std::string& address);
std::string sha256_of(const std::filesystem::path& file);
bool send_notification(const std::string& bus_address, const Notification& n, std::chrono::milliseconds limit);
bool show_in_file_manager(const std::string& bus_address, const std::string& file_uri, std::chrono::milliseconds limit);
std::unique_ptr<PageServer> make_page_server(const std::filesystem::path& ui_dir);
DavResponse dav_request(const DavRequest& request);
std::vector<DavResource> parse_multistatus(const std::string& xml);
SecretAnswer store_secret(const SecretKey& key, const std::string& password);
SecretAnswer lookup_secret(const SecretKey& key);
SecretAnswer clear_secret(const SecretKey& key);

}  // namespace quillet::services

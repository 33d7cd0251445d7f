#pragma once
// The implementations behind the services table (platform/services.h), inside the services
// module.
#include "platform/desktop.h"
#include "platform/services.h"

namespace quillet::services {

void fetch(const std::string& address, const updater::Config& config, const updater::BodySink& sink,
           const updater::LengthHint& length);
std::optional<UrlParts> parse_url(const std::string& address);
std::string sha256_of(const std::filesystem::path& file);
bool send_notification(const platform::Notification& n, std::chrono::milliseconds limit);
bool show_in_file_manager(const std::filesystem::path& file, std::chrono::milliseconds limit);
Json export_calendar(api::API& api, const api::Arguments& args);

}  // namespace quillet::services

#pragma once
// The services that need large libraries: the updater's HTTPS transfers and URL parser
// (libcurl), file digests (OpenSSL), the desktop's session bus (GIO), the calendar file
// (libical) and the page server (libmicrohttpd). They live in the module quillet-services.so,
// which is loaded the first time one of them is used; `quillet call get_version` and the
// other commands that need none of them start without those libraries.
//
// The module provides its table when it is loaded. A program that links the services in
// (the test programs) provides it at start-up and never loads the module.
//
// Thread safety: get() and page_server_maker() may be called from any thread; the module is
// loaded once.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/updater/http.h"
#include "common/json.h"

namespace quillet::api {
class API;
class Arguments;
}  // namespace quillet::api
namespace quillet::app {
class PageServer;
}
namespace quillet::platform {
struct Notification;
}

namespace quillet::services {

inline constexpr const char* MODULE_FILE = "quillet-services.so";

struct UrlParts {
  std::optional<std::string> host, path;
};

struct Table {
  // updater::fetch: one HTTPS GET (see updater/http.h).
  void (*fetch)(const std::string& address, const updater::Config& config, const updater::BodySink& sink,
                const updater::LengthHint& length);
  // The host and the path of an absolute URL as libcurl parses it (as written); nullopt when it
  // is not a URL, a part nullopt when libcurl cannot give it.
  std::optional<UrlParts> (*parse_url)(const std::string& address);
  // Lower-case hex SHA-256 of a file; throws std::runtime_error when it cannot be read.
  std::string (*sha256_of)(const std::filesystem::path& file);
  // platform::send_notification and platform::show_in_file_manager (see platform/desktop.h).
  bool (*send_notification)(const platform::Notification& n, std::chrono::milliseconds limit);
  bool (*show_in_file_manager)(const std::filesystem::path& file, std::chrono::milliseconds limit);
  // The export_calendar operation.
  Json (*export_calendar)(api::API& api, const api::Arguments& args);
};

// Called once by whatever carries the services (the module, or a program linking them in).
void provide(const Table& table);
// The services; loads the module on first use. Throws a Failure of kind "ServiceUnavailable"
// naming the module when it is missing or cannot be loaded.
const Table& get();

// The page server lives in the module too; it needs the API of the program, which only the
// program itself and the module carry.
using PageServerMaker = std::unique_ptr<app::PageServer> (*)(const std::filesystem::path& ui_dir);
void provide_page_server(PageServerMaker maker);
PageServerMaker page_server_maker();

}  // namespace quillet::services

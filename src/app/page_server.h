#pragma once
// The loopback page server, which lives in the services module (see PageServer in
// platform/services_port.h for what it serves and how).
#include <filesystem>
#include <memory>

#include "platform/services_port.h"

namespace quillet::app {

using services::PageServer;
using services::PortChoice;

// A server of the ui folder, from the services module (loaded on first use). Throws when the
// folder does not exist or the module cannot be loaded.
std::unique_ptr<PageServer> make_page_server(const std::filesystem::path& ui_dir);

}  // namespace quillet::app

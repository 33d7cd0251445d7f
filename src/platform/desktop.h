#pragma once
// Linux desktop services: notifications and the file manager over the session bus (GIO's
// GDBus, in the services module), programs started from an argument vector, and the user's
// own folders.
//
// Nothing here uses a shell. Every function is safe to call from any thread; each D-Bus call
// opens a private connection of its own and closes it again, so no state is shared.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services_port.h"

namespace quillet::platform {

// The address of the session bus: DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in
// XDG_RUNTIME_DIR when it exists; empty when there is none. Never starts a bus of its own.
std::string session_bus_address();

using services::Notification;
// Sends one notification through org.freedesktop.Notifications.Notify and waits for the
// answer, all within `limit`. The markup body goes to a server that announces "body-markup",
// the plain one to any other. Answers whether the server took it.
bool send_notification(const Notification& n, std::chrono::milliseconds limit);

// Starts argv[0] (searched in PATH) with the given arguments and does not wait for it; the
// child is reaped by a detached thread. Answers whether the program could be started.
bool launch_detached(const std::vector<std::string>& argv);

// Runs argv[0] (searched in PATH) with the standard streams on /dev/null and waits for it.
// Answers its exit status, or -1 when it could not be started or ended by a signal.
int run_and_wait(const std::vector<std::string>& argv);

// Hands a link or a folder to the desktop's default handler (xdg-open, one argument).
bool open_with_default_handler(const std::string& target);

// Asks the file manager to show `file` selected (org.freedesktop.FileManager1.ShowItems).
bool show_in_file_manager(const std::filesystem::path& file, std::chrono::milliseconds limit);

// The user's cache folder: XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::filesystem::path user_cache_dir();

// A file: URI for an absolute path, every byte outside the unreserved set percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

}  // namespace quillet::platform

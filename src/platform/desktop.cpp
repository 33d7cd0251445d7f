/*
 * Finds the session bus and the cache folder from the environment, passes notifications and file
 * manager requests to the services table, and starts programs with posix_spawnp. Both ways of
 * running a program go through spawn() and differ in who waits for the child: a detached thread or
 * the caller. Bus addresses and file URIs share one percent-encoder, each with its own set of
 * plain bytes.
 */
#include "platform/desktop.h"

#include "platform/services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace quillet::platform {
namespace {

// `text` with every byte for which `plain` is false written as %XX.
template <class Plain>
std::string percent_encoded(const std::string& text, Plain plain) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up non-negative, so c >> 4 stays within the table of
  // digits: 0xC3 gives "%C3", a space "%20".
  for (unsigned char c : text) {
    if (plain(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool alphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string session_bus_address() {
  // An empty variable counts as unset; a non-empty one is answered as it stands, without checking
  // that a bus listens there.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::error_code ec;
    std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    // With the error code overload, a missing or unreadable path counts as no socket instead of
    // throwing.
    if (std::filesystem::is_socket(socket, ec)) {
      // The path as a D-Bus address value: bytes outside the optionally-escaped set as %XX.
      return "unix:path=" + percent_encoded(socket.string(), [](unsigned char c) {
               return alphanumeric(c) || c == '-' || c == '_' || c == '/' || c == '\\' || c == '.' || c == '*';
             });
    }
  }
  return {};
}

bool send_notification(const Notification& n, std::chrono::milliseconds limit) {
  return services::get().send_notification(session_bus_address(), n, limit);
}

namespace {
// Starts argv[0] (searched in PATH) with standard input on /dev/null and, when `quiet`, its
// output too; the child gets no descriptor of ours beyond the standard three (no sockets, no
// database). Answers its pid, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& argv, bool quiet) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which outlive the call; posix_spawnp takes char* but
  // does not write to them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Runs after the opens above, as file actions are carried out in the order added, and leaves
  // descriptors 0 to 2 alone.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so rc is tested and not errno.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}
}  // namespace

bool launch_detached(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, false);
  if (pid < 0) return false;
  // Without a wait the ended child would stay a zombie for as long as this process runs. The
  // thread holds its own copy of pid, since this function returns before the child ends.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

int run_and_wait(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, true);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit status lies in 0..255, so -1 cannot be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool open_with_default_handler(const std::string& target) { return launch_detached({"xdg-open", target}); }

bool show_in_file_manager(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  // file_uri() needs an absolute path. The normalizing works on the text alone: "." and ".." go,
  // symbolic links stay unresolved.
  return services::get().show_in_file_manager(session_bus_address(),
                                              file_uri(std::filesystem::absolute(file).lexically_normal()), limit);
}

std::filesystem::path user_cache_dir() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return cache;
  const char* home = std::getenv("HOME");
  // Without a usable HOME the answer is "/.cache", so the path is absolute whenever HOME is.
  return std::filesystem::path(home && *home ? home : "/") / ".cache";
}

std::string file_uri(const std::filesystem::path& absolute) {
  return "file://" + percent_encoded(absolute.string(), [](unsigned char c) {
           return alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
         });
}

}  // namespace quillet::platform

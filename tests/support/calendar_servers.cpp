/*
 * Starts real servers as child processes for the calendar tests and returns from a constructor
 * only once the server answers or has announced itself; otherwise it throws with the server's own
 * output. RadicaleServer writes a user file and a configuration, then learns its port from the
 * log. SecretServiceBus starts a bus first and the keyring second, because the keyring's
 * environment needs the bus address. The programs they run, such as htpasswd, radicale and
 * dbus-daemon, must be installed.
 */
#include "support/calendar_servers.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace quillet::testing {
namespace {

// The check after writing also catches a failed open, since the stream then stays in its failed
// state.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

RadicaleServer::RadicaleServer(const std::filesystem::path& folder, std::string user, std::string password)
    : folder_(folder), user_(std::move(user)), password_(std::move(password)) {
  std::filesystem::create_directories(folder_);
  const auto users = folder_ / "users";
  ProcessResult made = run_process({"htpasswd", "-c", "-m", "-b", users.string(), user_, password_});
  if (made.status != 0) throw std::runtime_error("htpasswd failed: " + made.err);
  const auto config = folder_ / "config";
  write_file(config,
             "[server]\nhosts = 127.0.0.1:0\n"
             "[auth]\ntype = htpasswd\nhtpasswd_filename = " +
                 users.string() +
                 "\nhtpasswd_encryption = md5\n"
                 "[storage]\nfilesystem_folder = " +
                 (folder_ / "collections").string() +
                 "\n[rights]\ntype = owner_only\n[web]\ntype = none\n"
                 "[logging]\nlevel = info\nmask_passwords = True\n");
  // Its log goes to a file: a pipe nobody reads during a sync would fill and stop the server.
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "sh", "-c", "exec radicale --config \"$0\" 2>\"$1\"", config.string(), (folder_ / "log").string()});
  // "Listening on '[127.0.0.1]:PORT'", then "Radicale server ready".
  for (int tries = 0; tries < 600 && port_ == 0; ++tries) {
    // The whole log is read again on each try. With 600 tries and 100 ms between them, startup
    // gets about a minute.
    const std::string text = log();
    auto at = text.find("Listening on");
    // The port line comes before the ready line, so both must be there before a test may connect.
    if (at != std::string::npos && text.find("server ready") != std::string::npos) {
      const std::string line = text.substr(at, text.find('\n', at) - at);
      // From a line ending in "]:41234'" this takes the text after the last colon, and atoi stops
      // at the quote, giving 41234.
      port_ = std::atoi(line.substr(line.rfind(':') + 1).c_str());
      break;
    }
    // A zero timeout only asks whether the process has ended; if so, waiting longer is pointless
    // and the log goes into the error below.
    if (process_->wait(0)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (port_ <= 0) throw std::runtime_error("Radicale did not start: " + log());
}

std::vector<std::filesystem::path> RadicaleServer::items(const std::string& path) const {
  std::vector<std::filesystem::path> out;
  const auto dir = folder_ / "collections" / "collection-root" / user_ / path;
  // With an error code, a collection that does not exist yet gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".ics") out.push_back(entry.path());
  return out;
}

std::string RadicaleServer::log() const {
  std::ifstream in(folder_ / "log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

SecretServiceBus& SecretServiceBus::shared() {
  // mkdtemp replaces the X's inside the string it is given, hence the writable copy. The folder is
  // initialised before the bus that is built in it.
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-keyring-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(pattern);
  }();
  static SecretServiceBus bus(folder);
  return bus;
}

SecretServiceBus::SecretServiceBus(const std::filesystem::path& folder) : folder_(folder) {
  std::filesystem::create_directories(folder_ / "data");
  std::filesystem::create_directories(folder_ / "run");
  // A runtime directory must be open to its owner alone.
  std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
  // The daemon prints its address on standard output once it listens; that line is both the
  // address and the sign that it is up.
  auto line = bus_->wait_for_line("unix:", 30);
  if (!line) throw std::runtime_error("no private session bus: " + bus_->err());
  // Must be set before env() is called for the keyring, or the keyring would be given an empty bus
  // address.
  address_ = *line;
  // The keyring's password comes on standard input; --unlock makes the login keyring with it.
  keyring_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"sh", "-c",
                               "printf %s \"$KEYRING_PASSWORD\" | exec gnome-keyring-daemon --foreground "
                               "--components=secrets --unlock"},
      env());
  // A running keyring process is not enough: clients can reach it only once its name is owned on
  // the bus, so that is polled, 300 times at most.
  for (int tries = 0; tries < 300; ++tries) {
    ProcessResult owned =
        run_process({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                    env(), 10);
    // Only now does the test process itself get the new address; a failed start leaves its
    // environment alone.
    if (owned.out.find("boolean true") != std::string::npos) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("the Secret Service did not come up: " + keyring_->err());
}

SecretServiceBus::~SecretServiceBus() {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The keyring goes first, while the bus it is connected to still runs.
  keyring_->stop();
  bus_->stop();
  std::error_code ec;
  // Only a folder with the prefix used by shared() is deleted; one a caller chose under another
  // name is left in place.
  if (folder_.filename().string().rfind("quillet-keyring-", 0) == 0) std::filesystem::remove_all(folder_, ec);
}

// Home, data and runtime folders all lie under folder_, which keeps the test keyring apart from
// the one of the user running the tests.
std::vector<std::string> SecretServiceBus::env() const {
  return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "XDG_DATA_HOME=" + (folder_ / "data").string(),
          "XDG_RUNTIME_DIR=" + (folder_ / "run").string(), "HOME=" + folder_.string(),
          "KEYRING_PASSWORD=keyring-test-password"};
}

// The exit status is not passed on, so a password that is not found shows as an empty string.
std::string SecretServiceBus::lookup(const std::string& server, const std::string& username) const {
  return run_process({"secret-tool", "lookup", "server", server, "username", username}, env(), 30).out;
}

}  // namespace quillet::testing

#pragma once
// The real servers the calendar tests talk to: Radicale (a CalDAV server) on a free loopback
// port with one htpasswd user, and gnome-keyring's Secret Service on a private session bus,
// unlocked by the test.
#include <filesystem>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace quillet::testing {

class RadicaleServer {
 public:
  // Starts Radicale with its collections under `folder`; throws when it does not come up.
  RadicaleServer(const std::filesystem::path& folder, std::string user, std::string password);
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // Ends the server; its port then refuses connections.
  void stop() { process_->stop(); }
  // The files of the collection at `path` under the user ("quillet/"), one per event.
  std::vector<std::filesystem::path> items(const std::string& path) const;
  // What Radicale logged so far.
  std::string log() const;

 private:
  std::filesystem::path folder_;
  std::string user_, password_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// A session bus of the test's own with gnome-keyring-daemon's Secret Service on it; the
// process's DBUS_SESSION_BUS_ADDRESS points at it while alive.
class SecretServiceBus {
 public:
  // One for the whole test program: GIO keeps one connection to the session bus per process and
  // does not follow a change of DBUS_SESSION_BUS_ADDRESS.
  static SecretServiceBus& shared();
  explicit SecretServiceBus(const std::filesystem::path& folder);
  ~SecretServiceBus();
  SecretServiceBus(const SecretServiceBus&) = delete;
  SecretServiceBus& operator=(const SecretServiceBus&) = delete;
  // The password kept for `attributes` ("server URL username NAME"), as secret-tool finds it.
  std::string lookup(const std::string& server, const std::string& username) const;
  const std::string& address() const { return address_; }

 private:
  std::filesystem::path folder_;
  std::string address_;
  std::unique_ptr<ChildProcess> bus_, keyring_;
  std::vector<std::string> env() const;
};

}  // namespace quillet::testing

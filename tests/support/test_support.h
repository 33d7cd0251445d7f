#pragma once
// Fixtures shared by the tests: a temporary data folder with a fresh database, and a
// helper to run the quillet program and capture what it prints.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/database.h"
#include "backend/version/version.h"
#include "common/json.h"

namespace quillet::testing {

// What get_version answers over HTTP or on the command line: the build's version as a JSON text.
inline std::string version_answer() { return "\"" + std::string(version::APP_VERSION) + "\""; }

// A new temporary folder for the test's lifetime, with a store on root()/Quillet/quillet.db
// (prepared when `init`; with `init` false neither the folder nor the file is made).
// APPDATA and XDG_CONFIG_HOME point into the folder for the programs a test starts; the store
// itself reads no environment.
// REQUIRES: one at a time per process (it changes the environment, and test_store() answers
// its store).
class TempDataDir {
 public:
  explicit TempDataDir(bool init = true);
  ~TempDataDir();
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;
  const std::filesystem::path& root() const { return root_; }
  database::Store& store() { return *store_; }
  std::filesystem::path data_dir() const { return root_ / "Quillet"; }
  std::filesystem::path db_path() const { return data_dir() / "quillet.db"; }
  std::string error_log() const;  // text of logs/error.log, empty when absent
  int error_records() const;      // number of records in it

 private:
  std::filesystem::path root_;
  std::unique_ptr<database::Store> store_;
};

// The store of the TempDataDir alive now (a test's fixture data and its API's store).
database::Store& test_store();

// Base fixture: every test gets its own data folder.
class DataTest : public ::testing::Test {
 protected:
  TempDataDir dir_;
};

struct ProcessResult {
  int status = -1;
  std::string out, err;
};
// Runs a program with arguments (no shell), extra environment entries "NAME=value".
// Holds a loopback port the way a careless server would (SO_REUSEADDR and SO_REUSEPORT), to show
// that ours does not share it. Answers the socket, or -1 when the port is in use already.
int occupy_loopback_port(int port);

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                          int timeout_seconds = 120);

// A program that keeps running while the test talks to it (a server, the window). It runs in a
// process group of its own; the destructor kills the whole group when it is still running.
class ChildProcess {
 public:
  // Starts argv[0] (searched in PATH) with extra environment entries "NAME=value".
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until standard output (or standard error, when `from_err`) holds a whole line that
  // contains `text`, and answers it; nullopt when the time ran out or the program ended first.
  std::optional<std::string> wait_for_line(std::string_view text, int timeout_seconds, bool from_err = false);
  // Waits for the program to end and answers its exit status (-1 for a signal); nullopt when
  // it is still running after `timeout_seconds`.
  std::optional<int> wait(int timeout_seconds);
  // Ends the program's whole process group: SIGTERM, then SIGKILL when it lingers.
  void stop();
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void pump(int timeout_ms);  // reads what the pipes hold
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::optional<int> status_;
};

// An HTTP answer read off the wire.
struct HttpAnswer {
  int status = 0;  // 0 when no answer came
  std::string head, body;
  std::string header(std::string_view name) const;  // value of a header, "" when absent
};
// Sends `request` byte for byte to 127.0.0.1:port and reads until the server closes.
HttpAnswer raw_http(int port, const std::string& request);
// A request with the usual headers; `host` defaults to 127.0.0.1:port.
HttpAnswer http_request(int port, std::string_view method, std::string_view target, std::string_view body = {},
                        const std::vector<std::string>& headers = {}, std::optional<std::string> host = std::nullopt);

// Where tests keep screenshots and other artifacts: $QUILLET_ARTIFACTS, else build/artifacts.
// Created when missing.
std::filesystem::path artifacts_dir();

// The address `quillet serve` prints: http://127.0.0.1:PORT/index.html#token=TOKEN.
struct ServedAddress {
  int port = 0;
  std::string token;
};
std::optional<ServedAddress> parse_served_address(std::string_view line);

}  // namespace quillet::testing

#pragma once
// Fixtures shared by the tests: a temporary data folder with a fresh database, and a
// helper to run the quillet program and capture what it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/json.h"

namespace quillet::testing {

// Points APPDATA (and XDG_CONFIG_HOME) at a new temporary folder for the test's lifetime.
// REQUIRES: one at a time per process (it changes the environment).
class TempDataDir {
 public:
  explicit TempDataDir(bool init = true);
  ~TempDataDir();
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const { return root_ / "Quillet"; }
  std::filesystem::path db_path() const { return data_dir() / "quillet.db"; }
  std::string error_log() const;  // text of logs/error.log, empty when absent
  int error_records() const;      // number of records in it

 private:
  std::filesystem::path root_;
};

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
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                          int timeout_seconds = 120);

}  // namespace quillet::testing

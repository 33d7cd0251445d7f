// The API frame: the registry, the failure wrapper and the error log.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "backend/api/api.h"
#include "backend/api/error_log.h"
#include "backend/version/version.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace quillet::api {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;

// Without a call to set_window, each control returns null instead of throwing, and the zero count
// shows that a missing window leaves no error record.
TEST_F(DataTest, VersionAndWindowControlsWithoutAWindow) {
  API api{test_store()};
  EXPECT_EQ(api.call("get_version"), version::APP_VERSION);
  for (const char* control : {"minimize_window", "maximize_window", "close_window"})
    EXPECT_EQ(api.call(control), nullptr) << control;
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(DataTest, WindowControlsReachTheWindow) {
  // One fake covers both outcomes: two controls append to the log, while close throws.
  struct FakeWindow : WindowControls {
    std::string log;
    void minimize() override { log += "min "; }
    void maximize() override { log += "max "; }
    void close() override { throw std::runtime_error("already gone"); }
  };
  // The test keeps its own reference so that it can read the log after the calls.
  auto window = std::make_shared<FakeWindow>();
  API api{test_store()};
  api.set_window(window);
  api.call("minimize_window");
  api.call("maximize_window");
  EXPECT_EQ(api.call("close_window"), nullptr);  // a failing window is ignored
  EXPECT_EQ(window->log, "min max ");
  EXPECT_EQ(dir_.error_records(), 0);
}

// Both calls fail inside a known operation, so each adds exactly one record before the Failure
// reaches the caller.
TEST_F(DataTest, AFailingCallIsLoggedOnceAndPassedOn) {
  API api{test_store()};
  EXPECT_THROW(api.call("update_settings", Json::array({"not a map"})), Failure);
  EXPECT_THROW(api.call("update_settings"), Failure);  // missing argument
  EXPECT_EQ(dir_.error_records(), 2);
  std::string log = dir_.error_log();
  // The version is spelled out in this pattern, so it has to change together with APP_VERSION. The
  // fraction of a second is optional.
  std::regex record(
      "\n\\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{6})?\\] v1\\.3\\.0 \u2014 api\\.update_settings\n"
      "Trace \\(outermost call first\\):\n  api\\.update_settings\nInvalidValue: [^\n]+\n");
  EXPECT_TRUE(std::regex_search(log, record)) << log;
  // The search above may match anywhere in the log, so these two checks pin its very start and
  // end.
  EXPECT_EQ(log.substr(0, 2), "\n[");
  EXPECT_EQ(log.back(), '\n');
}

TEST_F(DataTest, UnknownOperationsAreRefusedWithoutALogRecord) {
  API api{test_store()};
  EXPECT_THROW(api.call("drop_everything"), UnknownOperation);
  EXPECT_FALSE(api.has_operation("_logged"));
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(DataTest, ErrorLogRecordFormat) {
  // With an empty trace list, the context itself becomes the only trace line.
  std::string record = format_error_record("2026-12-20T10:00:00.000001", "startup crash",
                                           Failure("StorageError", "file is not a database"), {});
  EXPECT_EQ(record, "\n[2026-12-20T10:00:00.000001] v" + std::string(version::APP_VERSION) +
                        " \u2014 startup crash\nTrace (outermost call first):\n"
                        "  startup crash\nStorageError: file is not a database\n");
  // A given trace is printed as it stands, without repeating the context. A Failure shows its own
  // kind, any other exception its C++ type name.
  std::string nested = format_error_record("t", "api.inner", std::runtime_error("boom"), {"api.outer", "api.inner"});
  EXPECT_NE(nested.find("  api.outer\n  api.inner\nstd::runtime_error: boom\n"), std::string::npos) << nested;
}

TEST_F(DataTest, LoggingIntoAnUnwritableFolderNeverFails) {
  std::filesystem::create_directories(dir_.data_dir());
  { std::ofstream(dir_.data_dir() / "logs") << "a file where the folder should be"; }
  try {
    throw std::runtime_error("x");
  } catch (...) {
    // log_error gets no exception argument, so it is called inside the handler, while the
    // exception is still the current one.
    EXPECT_NO_THROW(log_error(dir_.data_dir(), "api.test"));
  }
}

}  // namespace
}  // namespace quillet::api

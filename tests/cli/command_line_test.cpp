// The command line through the real program: arguments reach the operation as the JSON values
// written, a read does not wait for another writer, and a start that cannot get its folders
// ends with one plain sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "backend/database/database.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::run_process;
using quillet::testing::TempDataDir;

// The argument of add_busy_calendar that subscribes to a calendar file of the tests.
std::string busy_calendar_file() {
  const fs::path file = fs::path(QUILLET_SOURCE_DIR) / "tests/calendar/fixtures/shifts.ics";
  return Json{{"name", "Shifts"}, {"url", file.string()}}.dump();
}

struct CommandLineTest : ::testing::Test {
  TempDataDir dir{/*init=*/false};
  std::vector<std::string> env() const {
    return {"APPDATA=" + dir.root().string(), "XDG_CONFIG_HOME=" + (dir.root() / "config").string()};
  }
  testing::ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLET_BINARY);
    return run_process(args, env());
  }
};

TEST_F(CommandLineTest, EachArgumentReachesTheOperationAsTheValueWritten) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string answer_key;  // the answer's member that shows what arrived
    Json expected;           // that member, or a text the error message holds when status is 1
  };
  const Case cases[] = {
      {{"release_sessions", R"(["a","b"])"}, 0, "released", 2},
      {{"release_sessions", R"([["a","b"],["c"]])"}, 1, "", R"(must be an id text, not ["a","b"])"},
      {{"update_settings", R"({"shelf": ["x, y", ["z"], {"k": [1, 2]}]})"},
       0,
       "settings",
       Json::parse(R"({"shelf": ["x, y", ["z"], {"k": [1, 2]}]})")},
      {{"update_settings", R"({"user_name": "a, [b], {c}, -d"})"},
       0,
       "settings",
       Json{{"user_name", "a, [b], {c}, -d"}}},
      {{"release_sessions", "-1"}, 1, "", "needs a list of session ids"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"call"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    const std::string shown = c.args[0] + " " + c.args[1];
    ASSERT_EQ(r.status, c.status) << shown << "\n" << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.expected.get<std::string>()), std::string::npos) << shown << "\n" << r.err;
      continue;
    }
    Json answer = Json::parse(r.out)[c.answer_key];
    if (!c.expected.is_object()) {
      EXPECT_EQ(answer, c.expected) << shown;
      continue;
    }
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(answer[key], value) << shown;
  }
}

TEST_F(CommandLineTest, AReadDoesNotWaitForAnotherWriter) {
  ASSERT_EQ(run({"call", "get_settings"}).status, 0);               // creates the file
  database::WriteTransaction held(quillet::testing::test_store());  // as the window does while it writes
  auto r = run({"call", "get_settings"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["daily_goal_minutes"], 120);
}

TEST_F(CommandLineTest, AStartWithoutItsFoldersEndsWithOnePlainSentence) {
  namespace fs = std::filesystem;
  const fs::path data = dir.data_dir();
  const fs::path log = data / "logs" / "error.log";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::string names;      // the path the sentence names
    std::string must_have;  // and what it says of it
  };
  const Case cases[] = {
      {"a file stands where the data folder goes",
       [&] { std::ofstream(data) << "not a folder"; },
       {"call", "get_settings"},
       data.string(),
       "cannot create the data folder"},
      {"the same for browser mode",
       [&] { std::ofstream(data) << "not a folder"; },
       {"serve", "--port", "0"},
       data.string(),
       "cannot create the data folder"},
      {"a bad database and an unwritable error log",
       [&] {
         fs::create_directories(data);
         std::ofstream(data / "quillet.db") << "not a database at all, and long enough to be read as one";
         std::ofstream(data / "logs") << "a file where the log folder goes";
       },
       {"call", "get_settings"},
       log.string(),
       "could not be written"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.root());
    fs::create_directories(dir.root());
    c.arrange();
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.must_have), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("Details are in"), std::string::npos) << c.name << ": no log was written\n" << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// The large libraries load only with what needs them: a command that needs none starts without
// the window's (GTK, WebKitGTK) and the services' (libcurl, OpenSSL, GIO, libical,
// libmicrohttpd), the calendar file among them; a busy calendar read from a file loads libical
// alone; browser mode has the page server but no window libraries.
TEST_F(CommandLineTest, ACommandLoadsOnlyTheLibrariesItNeeds) {
  const std::vector<std::string> window_libraries = {"libgtk-3", "libwebkit2gtk"};
  const std::vector<std::string> service_libraries = {"libcurl",    "libssl",  "libcrypto",
                                                      "libgio-2.0", "libical", "libmicrohttpd"};
  auto loaded = [](const std::string& text, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& name : names)
      if (text.find(name) != std::string::npos) found.push_back(name);
    return found;
  };
  using Names = std::vector<std::string>;
  std::vector<std::string> traced = env();
  traced.push_back("LD_DEBUG=libs");
  auto r = run_process({QUILLET_BINARY, "call", "get_version"}, traced);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.err.find("libsqlite3"), std::string::npos) << "the loader's trace is missing";
  EXPECT_EQ(loaded(r.err, window_libraries), Names{});
  EXPECT_EQ(loaded(r.err, service_libraries), Names{});

  // The calendar file is written without a library.
  auto file = run_process({QUILLET_BINARY, "call", "export_calendar", "\"2025-01-01\"", "\"2025-01-31\""}, traced);
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(loaded(file.err, service_libraries), Names{});
  EXPECT_EQ(loaded(file.err, window_libraries), Names{});

  // Reading a calendar needs libical alone: no transfer stack, no bus, no page server.
  auto calendar = run_process({QUILLET_BINARY, "call", "add_busy_calendar", busy_calendar_file()}, traced);
  ASSERT_EQ(calendar.status, 0) << calendar.err;
  EXPECT_EQ(loaded(calendar.err, {"libical"}), Names{"libical"});
  EXPECT_EQ(loaded(calendar.err, {"libcurl", "libssl", "libcrypto", "libgio-2.0", "libmicrohttpd"}), Names{});
  EXPECT_EQ(loaded(calendar.err, window_libraries), Names{});

  testing::ChildProcess server({QUILLET_BINARY, "serve", "--port", "0"}, env());
  ASSERT_TRUE(server.wait_for_line("#token=", 60)) << server.err();
  std::ifstream maps("/proc/" + std::to_string(server.pid()) + "/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  ASSERT_NE(mapped.str().find("libmicrohttpd"), std::string::npos);
  EXPECT_EQ(loaded(mapped.str(), window_libraries), Names{});
}

// A program whose services modules are missing still answers what needs no service, and names
// the module that a service needs.
TEST_F(CommandLineTest, AMissingServicesModuleFailsOnlyWhatNeedsIt) {
  const fs::path bin = dir.root() / "prefix" / "bin";
  fs::create_directories(bin);
  fs::copy_file(QUILLET_BINARY, bin / "quillet");
  auto run_alone = [&](std::vector<std::string> args) {
    args.insert(args.begin(), (bin / "quillet").string());
    return run_process(args, env());
  };
  auto version = run_alone({"call", "get_version"});
  EXPECT_EQ(version.status, 0) << version.err;
  auto file = run_alone({"call", "export_calendar", "\"2025-01-01\"", "\"2025-01-31\""});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_NE(file.out.find("BEGIN:VCALENDAR"), std::string::npos) << file.out;

  // Reading a calendar answers its refusal; the page server ends the process.
  auto busy = run_alone({"call", "add_busy_calendar", busy_calendar_file()});
  EXPECT_NE(busy.out.find("\"success\": false"), std::string::npos) << busy.out;
  EXPECT_NE(busy.out.find("quillet-calendar.so"), std::string::npos) << busy.out;
  auto serve = run_alone({"serve", "--port", "0"});
  EXPECT_NE(serve.status, 0);
  EXPECT_NE(serve.err.find("quillet-services.so"), std::string::npos) << serve.err;
}

}  // namespace
}  // namespace quillet

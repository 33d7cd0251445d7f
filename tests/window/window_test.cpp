// The desktop window under a virtual X display: the page loads, calls reach the API through
// the bridge and come back resolved or rejected, close_window ends the process, and a broken
// database stops start-up before any window opens.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend/database/database.h"
#include "backend/version/version.h"
#include "common/json_text.h"
#include "support/test_support.h"
#include "test_paths.h"
#include "window/virtual_display.h"

namespace quillet::testing {
namespace {

using quillet::testing::test_store;
namespace fs = std::filesystem;

const std::string TITLE = std::string("Quillet  v") + version::APP_VERSION;
constexpr const char* REPORT_PREFIX = "quillet-selftest ";
constexpr int USUAL_PORT = 38741;

// A setting text that would run as script if a result were spliced into code, and that breaks
// naive string handling (line and paragraph separators, NUL, characters beyond U+FFFF).
const std::string PROBE =
    "</script><script>window.__quillet_probe_ran=1</script>\"); window.__quillet_probe_ran = 1; "
    "(\"'`${window.__quillet_probe_ran=1}`\\ \u2028\u2029 \x01 "
    "\U0001F600 é" +
    std::string(1, '\0') + "end";

bool have(const char* program) {
  return ::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<VirtualDisplay>();
    if (display_->name().empty()) GTEST_SKIP() << "neither Xvfb nor a display is available";
  }

  // The environment of a window run: the display, and every per-user folder inside the test's
  // temporary folder.
  std::vector<std::string> window_env(const TempDataDir& dir, const std::string& display) {
    fs::path xdg = dir.root() / "xdg";
    for (const char* sub : {"data", "cache", "runtime"}) fs::create_directories(xdg / sub);
    ::chmod((xdg / "runtime").c_str(), 0700);
    return {"DISPLAY=" + display,
            "WAYLAND_DISPLAY=",
            "GDK_BACKEND=x11",
            "XDG_DATA_HOME=" + (xdg / "data").string(),
            "XDG_CACHE_HOME=" + (xdg / "cache").string(),
            "XDG_RUNTIME_DIR=" + (xdg / "runtime").string(),
            "NO_AT_BRIDGE=1"};
  }

  std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(WindowTest, ThePageCallsTheApiThroughTheBridgeAndClosesTheWindow) {
  TempDataDir dir;
  test_store().update_settings(Json{{"selftest_probe", PROBE}, {"selftest_release", false}});
  // With the usual port taken the window still opens, on a port of its own.
  int holder = quillet::testing::occupy_loopback_port(USUAL_PORT);

  auto env = window_env(dir, display_->name());
  env.push_back("QUILLET_CONSOLE=1");
  env.push_back("QUILLET_PAGE=/index.html?selftest=1");
  env.push_back(std::string("QUILLET_UI=") + QUILLET_TEST_PAGES);
  ChildProcess window({QUILLET_BINARY}, env);
  auto line = window.wait_for_line(REPORT_PREFIX, 180, /*from_err=*/true);
  ASSERT_TRUE(line) << "no report from the page; stderr:\n" << window.err();
  auto report = try_parse_json(line->substr(line->find(REPORT_PREFIX) + std::string(REPORT_PREFIX).size()));
  ASSERT_TRUE(report && report->is_object()) << *line;

  // The window as the X server sees it, and a photograph of it.
  if (have("xwininfo")) {
    ProcessResult info = run_process({"xwininfo", "-display", display_->name(), "-name", TITLE});
    EXPECT_EQ(info.status, 0) << "no window titled '" << TITLE << "': " << info.err;
    EXPECT_NE(info.out.find("Width: 1440"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Height: 900"), std::string::npos) << info.out;
  }
  if (have("xprop")) {
    ProcessResult hints = run_process({"xprop", "-display", display_->name(), "-name", TITLE, "WM_NORMAL_HINTS"});
    EXPECT_NE(hints.out.find("minimum size: 1100 by 700"), std::string::npos) << hints.out;
  }
  if (have("import")) {
    fs::path shot = artifacts_dir() / "window-selftest.png";
    ProcessResult photo = run_process({"import", "-display", display_->name(), "-window", "root", shot.string()});
    EXPECT_EQ(photo.status, 0) << photo.err;
  }

  // The window's page server serves pages but no API: calls go through the bridge only.
  const std::string origin = (*report)["origin"].get<std::string>();
  const int port = std::stoi(origin.substr(origin.rfind(':') + 1));
  // Only while this test holds the usual port can it say the window did not take it: another
  // program may have had it for a moment (it is inside the system's range for free ports).
  if (holder >= 0) {
    EXPECT_NE(port, USUAL_PORT);
  }
  EXPECT_EQ(http_request(port, "GET", "/index.html").status, 200);
  EXPECT_EQ(http_request(port, "POST", "/api/get_version", "[]").status, 404);

  test_store().update_settings(Json{{"selftest_release", true}});
  auto status = window.wait(120);
  ASSERT_TRUE(status) << "close_window did not end the process";
  EXPECT_EQ(*status, 0) << window.err();
  if (holder >= 0) ::close(holder);

  const Json& r = *report;
  EXPECT_EQ(r["mode"], "window");
  EXPECT_EQ(r["version"], (Json{{"resolved", true}, {"value", version::APP_VERSION}}));
  EXPECT_EQ(r["bad_argument"], (Json{{"resolved", false}, {"message", "update_settings needs a map of settings"}}));
  EXPECT_EQ(r["unknown_operation"], (Json{{"resolved", false}, {"message", "unknown operation: no_such_operation"}}));
  EXPECT_EQ(r["concurrent"], (Json{{"resolved", true}, {"count", 6}, {"all_maps", true}}));
  EXPECT_EQ(r["selection"], (Json{{"body", "none"}, {"input", "text"}}));
  EXPECT_EQ(r["bridge_replaceable"], false);
  EXPECT_EQ(r["probe"], PROBE);
  EXPECT_EQ(r["script_ran"], false);
  EXPECT_TRUE(r["first_answer_at"].is_number());

  // Exactly the one failure the page caused on purpose; the unknown operation ran nothing.
  EXPECT_EQ(dir.error_records(), 1) << dir.error_log();
  EXPECT_NE(dir.error_log().find("api.update_settings"), std::string::npos);
}

TEST_F(WindowTest, ADatabaseFileThatIsNotADatabaseStopsStartUpBeforeAnyWindow) {
  const std::string junk = "These bytes are not an SQLite database.\n" + std::string(4096, 'x');
  for (const std::string& display : {display_->name(), std::string()}) {
    TempDataDir dir(/*init=*/false);
    fs::create_directories(dir.data_dir());
    std::ofstream(dir.db_path(), std::ios::binary) << junk;

    ChildProcess program({QUILLET_BINARY}, window_env(dir, display));
    auto status = program.wait(120);
    ASSERT_TRUE(status) << "display '" << display << "': the program kept running";
    EXPECT_NE(*status, 0) << display;
    EXPECT_EQ(dir.error_records(), 1) << display << "\n" << dir.error_log();
    EXPECT_NE(dir.error_log().find("startup crash"), std::string::npos) << display;
    EXPECT_EQ(read_bytes(dir.db_path()), junk) << display;
    EXPECT_EQ(program.out().find("#token="), std::string::npos) << display << ": a server was started";
    if (!display.empty() && have("xwininfo")) {
      ProcessResult info = run_process({"xwininfo", "-display", display, "-name", TITLE});
      EXPECT_NE(info.status, 0) << "a window is open";
    }
  }
}

TEST_F(WindowTest, AFailureLaterInStartUpIsLoggedAsAStartupCrash) {
  TempDataDir dir;
  auto env = window_env(dir, display_->name());
  env.push_back("QUILLET_PAGE=//elsewhere.example/index.html");  // refused: not a page of ours
  ChildProcess program({QUILLET_BINARY}, env);
  auto status = program.wait(120);
  ASSERT_TRUE(status) << "the program kept running";
  EXPECT_EQ(*status, 1) << program.err();
  EXPECT_EQ(dir.error_records(), 1) << dir.error_log();
  EXPECT_NE(dir.error_log().find("startup crash"), std::string::npos);
  EXPECT_NE(dir.error_log().find("QUILLET_PAGE"), std::string::npos);
}

#ifdef SEND_CLOSE_REQUEST
// The window manager's close button asks the page first. A page that will ask the user keeps the
// window open (it closes the window itself once the user agrees): the page hears a second close
// request, which it could not if the first had closed the window. A page with nothing to ask
// lets the window close at once.
TEST_F(WindowTest, TheCloseButtonAsksThePageFirst) {
  if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::vector<std::string> on_display = {"DISPLAY=" + display_->name()};
  auto window_of = [&]() {
    ProcessResult found =
        run_process({"xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE}, on_display, 60);
    return found.out.substr(0, found.out.find('\n'));
  };
  auto close_request = [&](const std::string& id) { return run_process({SEND_CLOSE_REQUEST, id}, on_display).status; };
  auto asked = []() {
    const Json settings = test_store().get_settings();
    return settings.contains("selftest_close_asked") ? settings["selftest_close_asked"].get<int>() : 0;
  };
  auto wait_asked = [&](int times) {
    for (int i = 0; i < 600 && asked() < times; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return asked();
  };

  for (const char* page : {"/index.html?selftest=close", "/index.html?selftest=1"}) {
    SCOPED_TRACE(page);
    TempDataDir dir;
    test_store().update_settings(Json{{"selftest_release", false}});
    auto env = window_env(dir, display_->name());
    env.push_back("QUILLET_CONSOLE=1");
    env.push_back(std::string("QUILLET_UI=") + QUILLET_TEST_PAGES);
    env.push_back(std::string("QUILLET_PAGE=") + page);
    ChildProcess window({QUILLET_BINARY}, env);
    ASSERT_TRUE(window.wait_for_line(REPORT_PREFIX, 180, /*from_err=*/true)) << window.err();
    const std::string id = window_of();
    ASSERT_FALSE(id.empty()) << "no window titled '" << TITLE << "'";
    ASSERT_EQ(close_request(id), 0);
    if (std::string_view(page).find("close") != std::string_view::npos) {
      ASSERT_EQ(wait_asked(1), 1) << "the page was not asked; stderr:\n" << window.err();
      ASSERT_EQ(close_request(id), 0);
      ASSERT_EQ(wait_asked(2), 2) << "the first close request closed the window; stderr:\n" << window.err();
      test_store().update_settings(Json{{"selftest_release", true}});  // the user agrees: the page closes it
    }
    auto status = window.wait(120);
    ASSERT_TRUE(status) << "the window did not close";
    EXPECT_EQ(*status, 0) << window.err();
  }
}
#endif

}  // namespace
}  // namespace quillet::testing

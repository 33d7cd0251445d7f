// The window's save dialog for a file the page hands over (an export): the file reaches the path
// chosen in the dialog with the exported content, and a cancelled dialog writes nothing. The
// dialog is answered as a user would, with keys typed into it on the virtual display.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/json_text.h"
#include "support/records.h"
#include "support/test_support.h"
#include "test_paths.h"
#include "window/virtual_display.h"

namespace quillet::testing {
namespace {

using quillet::testing::test_store;
namespace fs = std::filesystem;

constexpr const char* STEP_PREFIX = "quillet-selftest-export ";
constexpr const char* DIALOG_TITLE = "^Save the export$";

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file under `root` whose name starts with `prefix`.
std::vector<fs::path> files_named(const fs::path& root, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
  return found;
}

class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    display_ = std::make_unique<VirtualDisplay>();
    if (display_->name().empty()) GTEST_SKIP() << "neither Xvfb nor a display is available";
  }

  ProcessResult xdotool(std::vector<std::string> args, int timeout_seconds = 30) {
    args.insert(args.begin(), "xdotool");
    return run_process(args, {"DISPLAY=" + display_->name()}, timeout_seconds);
  }

  // The open save dialog's window, focused for the keys that follow; empty when none opened.
  std::string focus_dialog() {
    ProcessResult found = xdotool({"search", "--sync", "--onlyvisible", "--name", DIALOG_TITLE}, 60);
    std::string id = found.out.substr(0, found.out.find('\n'));
    if (found.status != 0 || id.empty()) return {};
    xdotool({"windowfocus", "--sync", id});
    return id;
  }

  bool dialog_gone(int timeout_seconds) {
    for (int i = 0; i < timeout_seconds * 10; ++i) {
      if (xdotool({"search", "--onlyvisible", "--name", DIALOG_TITLE}).status != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(SaveDialogTest, AnExportReachesTheChosenPathAndACancelledOneWritesNothing) {
  TempDataDir dir;
  Json topic = topic_record("t1", "Gödel ✓ \"quoted\"", "Logic");
  topic["ease_factor"] = 1.0;  // a real that is whole keeps its point in the file
  test_store().add_topic(topic);
  test_store().update_settings(Json{{"selftest_release", 0}});

  fs::path home = dir.root() / "home", xdg = dir.root() / "xdg";
  for (const fs::path& folder : {home / "Documents", xdg / "data", xdg / "cache", xdg / "config", xdg / "runtime"})
    fs::create_directories(folder);
  ::chmod((xdg / "runtime").c_str(), 0700);
  const std::vector<std::string> env = {"DISPLAY=" + display_->name(),
                                        "WAYLAND_DISPLAY=",
                                        "GDK_BACKEND=x11",
                                        "HOME=" + home.string(),
                                        "XDG_DATA_HOME=" + (xdg / "data").string(),
                                        "XDG_CACHE_HOME=" + (xdg / "cache").string(),
                                        "XDG_CONFIG_HOME=" + (xdg / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (xdg / "runtime").string(),
                                        "GSETTINGS_BACKEND=memory",
                                        "NO_AT_BRIDGE=1",
                                        "QUILLET_CONSOLE=1",
                                        "QUILLET_PAGE=/index.html?selftest=export",
                                        std::string("QUILLET_UI=") + QUILLET_TEST_PAGES};
  ChildProcess window({QUILLET_BINARY}, env);

  // The first export: a path typed into the dialog, then Save.
  auto first = window.wait_for_line(STEP_PREFIX, 180, /*from_err=*/true);
  ASSERT_TRUE(first) << "the page handed over no export; stderr:\n" << window.err();
  const fs::path chosen = dir.root() / "chosen folder" / "my export.json";
  fs::create_directories(chosen.parent_path());
  ASSERT_FALSE(focus_dialog().empty()) << "no save dialog opened";
  xdotool({"key", "--clearmodifiers", "ctrl+a"});
  xdotool({"type", "--delay", "15", chosen.string()});
  xdotool({"key", "Return"});

  std::optional<Json> saved;
  for (int i = 0; i < 600 && !saved; ++i) {
    if (fs::exists(chosen)) saved = try_parse_json(read_bytes(chosen));
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(saved) << "no readable file at the chosen path; stderr:\n" << window.err();
  const std::string text = read_bytes(chosen);
  EXPECT_NE(text.find("\"name\": \"Gödel ✓ \\\"quoted\\\"\""), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("\"ease_factor\": 1.0,"), std::string::npos);
  api::API api{test_store()};
  Json expected = api.call("export_data");
  expected.erase("exported_at");
  saved->erase("exported_at");
  EXPECT_EQ(*saved, expected);
  EXPECT_TRUE(files_named(home, "quillet-export").empty()) << "also saved under the suggested name";

  // The second export: the dialog is cancelled, and nothing is written anywhere.
  test_store().update_settings(Json{{"selftest_release", 1}});
  auto second = window.wait_for_line(std::string(STEP_PREFIX) + "{\"round\":2", 60, /*from_err=*/true);
  ASSERT_TRUE(second) << window.err();
  ASSERT_FALSE(focus_dialog().empty()) << "no save dialog opened for the second export";
  xdotool({"key", "Escape"});
  ASSERT_TRUE(dialog_gone(30)) << "the dialog stayed open";

  test_store().update_settings(Json{{"selftest_release", 2}});
  auto status = window.wait(120);
  ASSERT_TRUE(status) << "the window did not close";
  EXPECT_EQ(*status, 0) << window.err();
  // Looked at once the program has ended, so a late write of the cancelled export would be seen.
  EXPECT_TRUE(files_named(dir.root(), "quillet-export").empty());
  EXPECT_EQ(files_named(dir.root(), "my export").size(), 1u);
  EXPECT_EQ(read_bytes(chosen), text);
  EXPECT_EQ(dir.error_records(), 0) << dir.error_log();
}

}  // namespace
}  // namespace quillet::testing

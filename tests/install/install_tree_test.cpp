// The installed program: `cmake --install` into a fresh prefix, then the program started from
// there (after the whole tree was moved elsewhere) serves the installed pages and the API, and
// registers itself to start at login under its installed path.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>

#include "backend/version/version.h"
#include "common/json.h"
#include "support/test_support.h"
#include "test_paths.h"
#include "window/virtual_display.h"

namespace quillet::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* APP_ID = "io.github.quillet.Quillet";

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktop_keys(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      in_group = line == "[Desktop Entry]";
    } else if (in_group && line.find('=') != std::string::npos) {
      keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  return keys;
}

// Width and height from a PNG file's header; {0, 0} when it is no PNG.
std::pair<int, int> png_size(const fs::path& file) {
  std::string bytes = read_file(file);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    int v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

class InstallTreeTest : public ::testing::Test {
 protected:
  // One install for the whole suite, moved from where it was installed to show that the
  // program finds its files relative to itself and not where the prefix was first put.
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("quillet-install-" + std::to_string(::getpid())));
    fs::remove_all(*root_);
    ProcessResult installed =
        run_process({CMAKE_COMMAND, "--install", QUILLET_BUILD_DIR, "--prefix", (*root_ / "first").string()});
    install_log_ = new std::string(installed.out + installed.err);
    if (installed.status == 0) fs::rename(*root_ / "first", *root_ / "moved");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
    delete install_log_;
  }
  void SetUp() override { ASSERT_TRUE(fs::is_directory(prefix())) << *install_log_; }
  static fs::path prefix() { return *root_ / "moved"; }
  static fs::path program() { return prefix() / "bin" / "quillet"; }

  TempDataDir data_;
  static fs::path* root_;
  static std::string* install_log_;
};
fs::path* InstallTreeTest::root_ = nullptr;
std::string* InstallTreeTest::install_log_ = nullptr;

TEST_F(InstallTreeTest, LaysOutProgramPagesMenuEntryMetadataAndIcons) {
  struct stat info {};
  ASSERT_EQ(::stat(program().c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXOTH) << "the program is not executable for everyone";

  const std::string files[] = {
      std::string("share/applications/") + APP_ID + ".desktop",
      std::string("share/metainfo/") + APP_ID + ".metainfo.xml",
      std::string("share/icons/hicolor/scalable/apps/") + APP_ID + ".svg",
      "share/doc/quillet/copyright",
      "share/doc/quillet/changelog.gz",
      "share/man/man1/quillet.1.gz",
      "lib/quillet/quillet-services.so",  // the updater, desktop services and page server
      "lib/quillet/quillet-calendar.so",  // the calendar file
  };
  for (const auto& file : files) EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
#ifdef QUILLET_WINDOW_MODULE
  EXPECT_TRUE(fs::is_regular_file(prefix() / "lib/quillet" / QUILLET_WINDOW_MODULE)) << QUILLET_WINDOW_MODULE;
#endif

  // Every bitmap size the menus look for, each rendered at its own size.
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    fs::path png = prefix() / "share/icons/hicolor" / dir / "apps" / (std::string(APP_ID) + ".png");
    EXPECT_EQ(png_size(png), std::make_pair(size, size)) << png;
  }

  // All the pages and nothing but them, byte for byte.
  fs::path source_ui = fs::path(QUILLET_SOURCE_DIR) / "ui";
  fs::path installed_ui = prefix() / "share/quillet/ui";
  ASSERT_EQ(files_under(installed_ui), files_under(source_ui));
  for (const auto& file : files_under(source_ui))
    EXPECT_EQ(read_file(installed_ui / file), read_file(source_ui / file)) << file;

  // The menu entry starts the installed program by name and shows the installed icon.
  auto menu = desktop_keys(prefix() / "share/applications" / (std::string(APP_ID) + ".desktop"));
  EXPECT_EQ(menu["Exec"], "quillet");
  EXPECT_EQ(menu["Icon"], APP_ID);
  EXPECT_NE(menu["Categories"].find("Education;"), std::string::npos);
}

TEST_F(InstallTreeTest, TheMovedProgramAnswersOnTheCommandLine) {
  ProcessResult version = run_process({program().string(), "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("Quillet ") + version::APP_VERSION + "\n");

  ProcessResult call = run_process({program().string(), "call", "get_version"});
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(Json::parse(call.out), version::APP_VERSION);
}

TEST_F(InstallTreeTest, TheMovedProgramServesItsOwnInstalledPagesAndTheApi) {
  // A mark only this copy of the pages carries: the source tree's pages would not show it.
  fs::path index = prefix() / "share/quillet/ui/index.html";
  { std::ofstream(index, std::ios::app) << "<!-- installed copy -->\n"; }

  ChildProcess server({program().string(), "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  auto at = parse_served_address(*line);
  ASSERT_TRUE(at) << *line;

  HttpAnswer page = http_request(at->port, "GET", "/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, read_file(index));

  HttpAnswer version = http_request(at->port, "POST", "/api/get_version", "[]", {"X-Quillet-Token: " + at->token});
  EXPECT_EQ(version.status, 200) << version.body;
  EXPECT_EQ(Json::parse(version.body), version::APP_VERSION);
}

// The window needs more than the program file (the pages, and the window module where the build
// has one); the moved tree must hold all of it.
TEST_F(InstallTreeTest, TheMovedProgramOpensItsWindow) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no X display";
  ChildProcess window({program().string()}, {"DISPLAY=" + display.name()});
  const std::string title = std::string("Quillet  v") + version::APP_VERSION;
  bool shown = false;
  for (int i = 0; i < 120 && !shown; ++i) {
    ProcessResult info = run_process({"xwininfo", "-display", display.name(), "-name", title}, {}, 10);
    shown = info.status == 0;
    if (!shown && window.wait(1)) break;  // the program ended: no window will come
  }
  EXPECT_TRUE(shown) << "no window titled \"" << title << "\"; stderr: " << window.err();
  EXPECT_EQ(window.err().find("browser mode"), std::string::npos) << window.err();
  window.stop();
}

TEST_F(InstallTreeTest, StartAtLoginNamesTheInstalledProgramLikeTheMenuEntry) {
  ProcessResult on = run_process({program().string(), "call", "update_settings", R"({"auto_start": true})"});
  ASSERT_EQ(on.status, 0) << on.err;
  fs::path entry = data_.root() / "config" / "autostart" / "Quillet.desktop";  // XDG_CONFIG_HOME of the data folder
  ASSERT_TRUE(fs::is_regular_file(entry));

  auto autostart = desktop_keys(entry);
  auto menu = desktop_keys(prefix() / "share/applications" / (std::string(APP_ID) + ".desktop"));
  EXPECT_EQ(autostart["Exec"], "\"" + program().string() + "\"");
  for (const char* key : {"Type", "Name", "Comment", "Icon", "Terminal"}) EXPECT_EQ(autostart[key], menu[key]) << key;

  ProcessResult valid = run_process({"desktop-file-validate", entry.string()});
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;

  ProcessResult off = run_process({program().string(), "call", "update_settings", R"({"auto_start": false})"});
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_FALSE(fs::exists(entry));
}

}  // namespace
}  // namespace quillet::testing

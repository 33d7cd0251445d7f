// The page server through `quillet serve --ui DIR`: content types, missing files, and every
// way a request might try to reach a file outside the served folder.
#include <fstream>

#include "support/test_support.h"
#include "test_paths.h"

namespace quillet::testing {
namespace {
namespace fs = std::filesystem;

// Each file that must not be served holds these bytes, so a leak shows in the body whatever status
// comes with it.
constexpr const char* SECRET = "secret-outside-the-folder";

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// One server and one folder tree serve the whole suite. They sit in static members because the
// framework makes a new fixture object for each test. The tests only send requests, so their order
// does not matter.
class PageServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new TempDataDir();
    site_ = data_->root() / "site";
    ui_ = site_ / "ui";
    write(site_ / "secret.txt", SECRET);
    write(site_ / "private" / "private.txt", SECRET);
    write(ui_ / "index.html", "<!doctype html><title>root</title>");
    write(ui_ / "sub" / "index.html", "<!doctype html><title>sub</title>");
    write(ui_ / ".hidden", SECRET);
    for (const auto& [name, type] : types()) write(ui_ / name, "bytes of " + name);
    // A relative link target counts from the folder that holds the link, so ../secret.txt inside
    // ui means site/secret.txt. Three of these four links end outside ui; inside-link.js is the
    // one that stays in.
    fs::create_symlink("../secret.txt", ui_ / "leak.txt");
    fs::create_symlink("../private", ui_ / "outside");
    fs::create_symlink(data_->root() / "site" / "secret.txt", ui_ / "absolute-leak.txt");
    fs::create_symlink("app.js", ui_ / "inside-link.js");
    server_ = new ChildProcess({QUILLET_BINARY, "serve", "--port", "0", "--ui", ui_.string()});
    // Port 0 lets the system pick a free port, so the real one is known only from the address line
    // the server prints.
    auto line = server_->wait_for_line("#token=", 60);
    ASSERT_TRUE(line) << server_->err();
    port_ = parse_served_address(*line)->port;
  }
  static void TearDownTestSuite() {
    delete server_;
    delete data_;
  }
  // The table both creates the files and gives the expected types. UPPER.JS expects the type of
  // app.js, so the case of an extension must not matter; blob.bin expects the general binary type.
  static std::vector<std::pair<std::string, std::string>> types() {
    return {{"app.js", "text/javascript"},
            {"module.mjs", "text/javascript"},
            {"style.css", "text/css"},
            {"page.html", "text/html"},
            {"logo.svg", "image/svg+xml"},
            {"photo.png", "image/png"},
            {"data.json", "application/json"},
            {"font.woff2", "font/woff2"},
            {"favicon.ico", "image/x-icon"},
            {"UPPER.JS", "text/javascript"},
            {"blob.bin", "application/octet-stream"}};
  }
  static HttpAnswer get(const std::string& target) { return http_request(port_, "GET", target); }

  static inline TempDataDir* data_ = nullptr;
  static inline ChildProcess* server_ = nullptr;
  static inline fs::path site_, ui_;
  static inline int port_ = 0;
};

TEST_F(PageServerTest, AnswersFilesWithTheTypeOfTheirExtension) {
  for (const auto& [name, type] : types()) {
    HttpAnswer answer = get("/" + name);
    EXPECT_EQ(answer.status, 200) << name;
    // rfind with position 0 matches only at the start, so a parameter after the type is allowed:
    // "text/html; charset=utf-8" passes for text/html.
    EXPECT_EQ(answer.header("Content-Type").rfind(type, 0), 0u) << name << ": " << answer.header("Content-Type");
    EXPECT_EQ(answer.body, "bytes of " + name) << name;
    EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff") << name;
  }
}

// The title tells which of the two index pages came. /sub must give the same page as /sub/, and a
// query such as ?x=1 must play no part in finding the file.
TEST_F(PageServerTest, AnswersAFolderWithItsIndexPage) {
  struct Case {
    const char* target;
    const char* title;
  } cases[] = {{"/", "root"}, {"/index.html", "root"}, {"/sub/", "sub"}, {"/sub", "sub"}, {"/index.html?x=1", "root"}};
  for (const auto& c : cases) {
    HttpAnswer answer = get(c.target);
    EXPECT_EQ(answer.status, 200) << c.target;
    EXPECT_NE(answer.body.find(std::string("<title>") + c.title), std::string::npos) << c.target;
    EXPECT_EQ(answer.header("Content-Type").rfind("text/html", 0), 0u) << c.target;
  }
}

TEST_F(PageServerTest, AnswersNotFoundForAMissingFile) {
  for (const char* target : {"/missing.html", "/sub/missing.js", "/nothing/"}) {
    EXPECT_EQ(get(target).status, 404) << target;
  }
}

TEST_F(PageServerTest, FollowsASymbolicLinkThatStaysInsideTheFolder) {
  HttpAnswer answer = get("/inside-link.js");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "bytes of app.js");
}

TEST_F(PageServerTest, RefusesEveryPathThatLeavesTheFolder) {
  const std::string authority = "http://127.0.0.1:" + std::to_string(port_);
  // In the encoded forms %2e is a dot, %2f a slash, %5c a backslash and %00 a NUL byte. So
  // /sub/%2e%2e/%2e%2e/secret.txt decodes to /sub/../../secret.txt: the first step up reaches ui,
  // the second site, where secret.txt lies. The file .hidden lies inside the folder and is refused
  // all the same.
  const std::vector<std::string> targets = {
      "/../secret.txt",
      "/sub/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/%2e%2e%2fsecret.txt",
      "/sub/%2e%2e/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/.%2e/secret.txt",
      "/..\\secret.txt",
      "/sub/..%5c..%5csecret.txt",
      "/leak.txt",
      "/absolute-leak.txt",
      "/outside/private.txt",
      "/outside/",
      "/.hidden",
      "/%2ehidden",
      "//../secret.txt",
      "/%00/../secret.txt",
      "../secret.txt",
      authority + "/../secret.txt",
      "/ui/../secret.txt",
  };
  for (const auto& target : targets) {
    HttpAnswer answer = get(target);
    // A refusal may carry any status but 200; the body check also covers a secret sent along with
    // an error status.
    EXPECT_NE(answer.status, 200) << target;
    EXPECT_EQ(answer.body.find(SECRET), std::string::npos) << target;
  }
}

TEST_F(PageServerTest, AnswersOnlyRequestsNamingThisServer) {
  const std::string port = std::to_string(port_);
  struct Case {
    std::string host;
    // Name and port must both match, the name without regard to case. The row with a 1 before the
    // port ends in the right digits, for example 140123 for port 40123, so comparing only the end
    // would not do.
    int status;
  } cases[] = {{"127.0.0.1:" + port, 200},  {"localhost:" + port, 200},
               {"LocalHost:" + port, 200},  {"evil.example:" + port, 403},
               {"127.0.0.1", 403},          {"localhost", 403},
               {"127.0.0.1:1" + port, 403}, {"", 403}};
  for (const auto& c : cases) {
    EXPECT_EQ(http_request(port_, "GET", "/index.html", {}, {}, c.host).status, c.status) << "Host: " << c.host;
  }
  // HTTP/1.0 without any Host header.
  EXPECT_EQ(raw_http(port_, "GET /index.html HTTP/1.0\r\n\r\n").status, 403);
}

// An installed program (<prefix>/bin/quillet, its modules in <prefix>/lib/quillet) serves
// <prefix>/share/quillet/ui, not the source tree.
TEST(PageFolderTest, AnInstalledProgramServesThePagesInstalledBesideIt) {
  TempDataDir data;
  fs::path prefix = data.root() / "prefix";
  fs::create_directories(prefix / "bin");
  // The copy runs from under prefix because the page folder must follow from where the program
  // lies. copy_file creates no folders, so bin has to exist first.
  fs::copy_file(QUILLET_BINARY, prefix / "bin" / "quillet");
  fs::create_directories(prefix / "lib" / "quillet");
  fs::copy_file(QUILLET_SERVICES_MODULE, prefix / "lib" / "quillet" / "quillet-services.so");
  write(prefix / "share" / "quillet" / "ui" / "index.html", "<!doctype html><title>installed pages</title>");

  ChildProcess server({(prefix / "bin" / "quillet").string(), "serve", "--port", "0"});
  auto line = server.wait_for_line("#token=", 60);
  ASSERT_TRUE(line) << server.err();
  HttpAnswer page = http_request(parse_served_address(*line)->port, "GET", "/index.html");
  EXPECT_EQ(page.status, 200);
  // Pages from another folder could answer 200 too, so the title settles which ones were served.
  EXPECT_NE(page.body.find("installed pages"), std::string::npos) << page.body;
}

}  // namespace
}  // namespace quillet::testing

// notify, open_external, get_support_info and reveal against real stand-ins: a notification
// server and file manager on a private session bus, and an xdg-open early on PATH.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "backend/reminder/reminder.h"
#include "backend/updater/updater.h"
#include "backend/version/version.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/notification_text.h"
#include "common/uuid.h"
#include "platform/desktop.h"
#include "support/records.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet {
namespace {

using testing::ChildProcess;

TEST(NotificationText, EscapesAndCutsWithoutSplittingEntities) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string sent;
  };
  std::string t117(117, 't');
  const Case cases[] = {
      {std::string(150, 'x'), 120, std::string(120, 'x')},
      {std::string(300, 'y'), 240, std::string(240, 'y')},
      {"Tom & Jerry", 120, "Tom &amp; Jerry"},
      {"it's <b>\"bold\"</b>", 240, "it&apos;s &lt;b&gt;&quot;bold&quot;&lt;/b&gt;"},
      {"it\u2019s", 240, "it\u2019s"},
      {t117 + "&rest", 120, t117},                                        // the entity would take characters 118 to 122
      {t117.substr(0, 115) + "&xy", 120, t117.substr(0, 115) + "&amp;"},  // ends exactly at 120
      {std::string(119, 'a') + "\u00e9\u00e9", 120, std::string(119, 'a') + "\u00e9"},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(cut_escaped(escape_markup(c.text), c.limit), c.sent) << c.text;
  EXPECT_EQ(as_text(42), "42");
  EXPECT_EQ(as_text(2.5), "2.5");
  EXPECT_EQ(as_text("x"), "x");
}

// A private session bus with the stand-in services; the process talks to it while alive.
struct Bus {
  explicit Bus(std::vector<std::string> options = {}) {
    std::vector<std::string> argv{"dbus-run-session", "--", FAKE_DESKTOP_BUS};
    argv.insert(argv.end(), options.begin(), options.end());
    child = std::make_unique<ChildProcess>(argv);
    auto line = child->wait_for_line("bus ", 30);
    if (!line || !child->wait_for_line("ready", 30)) throw std::runtime_error("no private bus: " + child->err());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", line->substr(4).c_str(), 1);
  }
  ~Bus() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  // The next recorded call of `method` not returned before, parsed; null when none came.
  Json next(const std::string& method, int timeout_seconds = 30) {
    std::string tag = "\"method\":\"" + method + "\"";
    for (int waited = 0; waited <= timeout_seconds; ++waited) {
      std::istringstream lines(child->out());
      std::size_t seen = 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.find(tag) == std::string::npos || lines.eof()) continue;
        if (seen++ == returned[method]) {
          ++returned[method];
          return Json::parse(line);
        }
      }
      child->wait_for_line("\x01never\x01", 1);
    }
    return nullptr;
  }
  std::map<std::string, std::size_t> returned;
  std::unique_ptr<ChildProcess> child;
};

struct DesktopTest : testing::DataTest {
  api::API api{quillet::testing::test_store()};
};

TEST_F(DesktopTest, NotificationsReachTheServerEscapedAndCut) {
  Bus bus;
  Json r = api.call("notify", Json::array({"Tom & Jerry", "It's 3 < 4 \u2014 " + std::string(300, 'm')}));
  EXPECT_EQ(r, Json({{"success", true}}));
  Json sent = bus.next("Notify");
  ASSERT_FALSE(sent.is_null()) << bus.child->out();
  EXPECT_EQ(sent["app"], "Quillet");
  EXPECT_EQ(sent["icon"], "io.github.quillet.Quillet");
  EXPECT_EQ(sent["summary"], "Tom & Jerry");  // the summary is plain text
  // 21 characters of escaped text, then the message's m up to 240 characters.
  EXPECT_EQ(sent["body"], "It&apos;s 3 &lt; 4 \u2014 " + std::string(219, 'm'));

  api.call("notify", Json::array({7, nullptr}));
  Json number = bus.next("Notify");
  EXPECT_EQ(number["summary"], "7");
  EXPECT_EQ(dir_.error_records(), 0);
}

TEST_F(DesktopTest, ServerWithoutMarkupGetsPlainText) {
  Bus bus({"--no-markup"});
  api.call("notify", Json::array({"Caught up", "Tom & Jerry's <3 sessions>"}));
  Json sent = bus.next("Notify");
  ASSERT_FALSE(sent.is_null());
  EXPECT_EQ(sent["body"], "Tom & Jerry's <3 sessions>");
}

TEST_F(DesktopTest, TheBusSocketInTheRuntimeFolderIsNamedAsAnEscapedAddress) {
  // Bytes outside the optionally-escaped set of a D-Bus address value are written as %XX.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved_runtime = runtime ? runtime : "", saved_address = address ? address : "";
  const std::filesystem::path folder = dir_.root() / "run:me 1*";
  std::filesystem::create_directories(folder);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const std::string path = (folder / "bus").string();
  ASSERT_LT(path.size(), sizeof where.sun_path);
  std::copy(path.begin(), path.end(), where.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  const std::string answer = platform::session_bus_address();
  ::setenv("XDG_RUNTIME_DIR", (dir_.root() / "elsewhere").c_str(), 1);
  const std::string without_socket = platform::session_bus_address();
  ::close(sock);
  if (runtime)
    ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address.c_str(), 1);
  EXPECT_EQ(answer, "unix:path=" + dir_.root().string() + "/run%3Ame%201*/bus");
  EXPECT_EQ(without_socket, "");
}

TEST_F(DesktopTest, NotifyAnswersAtOnceWithoutABusOrAnAnsweringServer) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = runtime ? runtime : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", dir_.root().c_str(), 1);
  EXPECT_EQ(api.call("notify", Json::array({"t", "m"})), Json({{"success", true}}));
  if (runtime)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  {
    Bus silent({"--silent"});
    EXPECT_EQ(api.call("notify", Json::array({"t", "m"})), Json({{"success", true}}));
    EXPECT_FALSE(silent.next("Notify").is_null());
  }
  EXPECT_EQ(dir_.error_records(), 0);
}

// An xdg-open early on PATH that writes each argument it was given, NUL-terminated.
struct StandInOpener {
  // Each launch writes its argument vector to a file of its own and renames it into place when
  // complete, so launches that run at the same time never mix their records.
  explicit StandInOpener(const std::filesystem::path& root) : bin(root / "bin"), record(root / "opened") {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(record);
    const std::string dir = record.string();
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nf='" << dir
                                    << "/.'$$\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$f\"; done\n"
                                    << ": >> \"$f\"\nmv \"$f\" '" << dir << "/'$$\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    saved_path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  }
  ~StandInOpener() { ::setenv("PATH", saved_path.c_str(), 1); }
  // The argument vectors of the calls so far, sorted (launches run detached, so their order is
  // not defined), waiting up to tries × 50 ms for `expected` of them.
  std::vector<std::vector<std::string>> calls(std::size_t expected, int tries = 200) const {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < tries; ++i) {
      out.clear();
      for (const auto& entry : std::filesystem::directory_iterator(record)) {
        if (entry.path().filename().string().front() == '.') continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<std::string> args;
        std::string arg;
        for (char ch : ss.str()) {
          if (ch == '\0') {
            args.push_back(arg);
            arg.clear();
          } else
            arg += ch;
        }
        out.push_back(args);
      }
      if (out.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path bin, record;
  std::string saved_path;
};

TEST_F(DesktopTest, OpenExternalHandsAcceptedLinksOverAsOneArgument) {
  StandInOpener opener(dir_.root());
  const std::string tricky = "https://www.quillet.app/search?q=a b \"c\" 'd'; rm -rf ~ $(id) `id`";
  EXPECT_EQ(api.call("open_external", Json::array({tricky})), Json({{"success", true}}));
  EXPECT_EQ(api.call("open_external", Json::array({"mailto:support@quillet.app?subject=Hi there"})),
            Json({{"success", true}}));
  auto calls = opener.calls(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::vector<std::string>{tricky});  // sorted: "https:" before "mailto:"
  EXPECT_EQ(calls[1], std::vector<std::string>{"mailto:support@quillet.app?subject=Hi there"});

  for (Json refused :
       {Json("http://www.quillet.app"), Json("javascript:alert(1)"), Json("file:///etc/passwd"),
        Json("HTTPS://www.quillet.app"), Json("Mailto:x@y"), Json(" https://x"), Json(42), Json(nullptr)})
    EXPECT_EQ(api.call("open_external", Json::array({refused})), Json({{"success", false}, {"error", "blocked"}}))
        << refused;
  EXPECT_EQ(opener.calls(3, /*tries=*/20).size(), 2u);
}

TEST_F(DesktopTest, ReleasePageAndSupportInfo) {
  StandInOpener opener(dir_.root());
  EXPECT_EQ(api.call("open_release_page"), Json({{"success", true}}));
  EXPECT_EQ(opener.calls(1).at(0), std::vector<std::string>{"https://github.com/quillet-app/quillet/releases/latest"});
  EXPECT_EQ(api.call("get_support_info"), Json({{"email", "support@quillet.app"}, {"version", version::APP_VERSION}}));
}

TEST_F(DesktopTest, RevealAsksTheFileManagerThenOpensTheFolder) {
  StandInOpener opener(dir_.root());
  auto file = dir_.root() / "my updates" / "quillet_1.4.0_amd64.deb";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  {
    Bus bus;
    EXPECT_TRUE(updater::reveal(file));
    Json shown = bus.next("ShowItems");
    ASSERT_FALSE(shown.is_null());
    EXPECT_EQ(shown["uris"],
              Json::array({"file://" + (dir_.root() / "my%20updates" / "quillet_1.4.0_amd64.deb").string()}));
  }
  {
    Bus without({"--no-file-manager"});
    EXPECT_TRUE(updater::reveal(file));
  }
  auto calls = opener.calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{file.parent_path().string()});
}

// `quillet remind` as the timer runs it: one notification of what is due today, none when nothing is.
TEST_F(DesktopTest, RemindSendsOneNotificationOfWhatIsDueOrNone) {
  Bus bus;
  auto nothing = testing::run_process({QUILLET_BINARY, "remind"});
  EXPECT_EQ(nothing.status, 0) << nothing.err;

  const std::string topic = testing::store_topic("Optics", Json::object(), 3, "Physics");
  Json s = testing::session_record(new_uuid4(), topic, today_string(), "auto", "scheduled");
  s["scheduled_duration"] = 40;
  testing::test_store().add_session(s);
  Json sport = api.call("add_fitness_sport", Json::array({{{"name", "Gym"}}}));
  ASSERT_EQ(sport["success"], true) << sport.dump();
  api.call(
      "add_fitness_workout",
      Json::array(
          {{{"sport_id", sport["sport"]["id"]}, {"scheduled_date", today_string()}, {"scheduled_time", "18:00"}}}));
  auto due = testing::run_process({QUILLET_BINARY, "remind"});
  EXPECT_EQ(due.status, 0) << due.err;
  // The first notification the server got is this one: the run with nothing due sent none.
  Json sent = bus.next("Notify");
  ASSERT_FALSE(sent.is_null()) << bus.child->out() << due.out << due.err << dir_.error_log();
  EXPECT_EQ(sent["summary"], "Today in Quillet");
  EXPECT_EQ(sent["body"], "1 review (40 min), Gym at 18:00");
}

// Without a systemd user instance (as here) the reminder waits in an autostart entry.
TEST_F(DesktopTest, ReminderTimeInstallsAndRemovesItsStarter) {
  const auto entry = reminder::autostart_entry();
  api.call("update_settings", Json::array({{{"reminder_time", "07:30"}}}));
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find(" remind --wait\n"), std::string::npos) << text;
  EXPECT_THROW(api.call("update_settings", Json::array({{{"reminder_time", "25:00"}}})), Failure);
  EXPECT_EQ(testing::test_store().get_settings()["reminder_time"], "07:30");
  EXPECT_TRUE(std::filesystem::exists(entry));
  api.call("update_settings", Json::array({{{"reminder_time", nullptr}}}));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(reminder::systemd_unit_dir() / "quillet-reminder.timer"));
}

// The timer's service names the program in systemd's quoting: a path with spaces, quotes,
// backslashes or a percent sign stays the one path.
TEST(ReminderUnit, ExecStartQuotesTheProgramsPathForSystemd) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/quillet", R"("/usr/bin/quillet")"},
      {"/home/a b/quillet", R"("/home/a b/quillet")"},
      {"/opt/100%/q", R"("/opt/100%%/q")"},
      {"/x/$HOME/q", R"("/x/$HOME/q")"},
      {"/x/\"q\"", R"("/x/\"q\"")"},
      {"/x\\y", R"("/x\\y")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(reminder::systemd_exec_path(in), out) << in;
}

}  // namespace
}  // namespace quillet

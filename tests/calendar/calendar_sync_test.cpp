// Publishing the plan to a CalDAV calendar, against a real Radicale on loopback and a real
// Secret Service (gnome-keyring) on a private session bus.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "api/study_fixture.h"
#include "backend/calendar_sync/dav_client.h"
#include "backend/calendar_sync/sync_worker.h"
#include "platform/services.h"
#include "support/calendar_servers.h"
#include "test_paths.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using quillet::testing::RadicaleServer;
using quillet::testing::SecretServiceBus;

// The same pair goes to the Radicale server, to the account under test and to the raw requests, so
// a refused login in a test comes from a field that test changed itself.
constexpr const char* USER = "student";
// One test searches the export and the files of the data folder for this text, so it must stay a
// string that cannot turn up there for another reason.
constexpr const char* PASSWORD = "correct horse 7f3a";

// Binary mode keeps the CRLF line ends, which matters because one test changes a text read here
// and sends it back to the server. A file that cannot be opened gives an empty string, in which no
// search finds anything.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A request of another program to the server, as the test user.
services::DavResponse raw(const std::string& method, const std::string& url, std::string body = {},
                          std::vector<std::string> headers = {}) {
  // Goes straight to the HTTP service and past the account and sync code, so the server changes
  // while the program's own records do not. The parameters have the body before the headers, the
  // request struct has them the other way round.
  return services::get().dav_request({method, url, USER, PASSWORD, std::move(headers), std::move(body)});
}

// Runs the API against a Radicale of its own for each test. Tests fill the plan, set the account,
// sync, and then judge the result from four sides: the counts in the answer, the item files in
// Radicale's storage, the requests in its log, and the password in the Secret Service.
class CalendarSyncTest : public StudyTest {
 protected:
  // A reference to one shared bus, which therefore outlives the single test; the passwords are
  // looked up by server address and user name.
  SecretServiceBus& keyring_ = SecretServiceBus::shared();
  // dir_ belongs to the base class, so it exists before the server starts in it and is still there
  // while the server is destroyed.
  RadicaleServer radicale_{dir_.root() / "radicale", USER, PASSWORD};

  // A complete, valid account in which `extra` replaces fields of the same name and adds others.
  // account({{"password", "wrong"}}) keeps the address and the user name, so the password is the
  // one thing that differs.
  Json account(Json extra = Json::object()) {
    Json fields = {{"url", radicale_.url()}, {"username", USER}, {"password", PASSWORD}};
    fields.update(extra);
    return fields;
  }
  // The requests Radicale logged from `from` on ("PROPFIND", "PUT", ...), one per request.
  std::vector<std::string> requests_since(std::size_t from) const {
    // `from` is a byte position taken earlier with log_size(); one past the end of the log would
    // make substr throw.
    std::vector<std::string> out;
    // The copy needs a name: the regex iterators point into this string, and a temporary would be
    // gone before the loop ends.
    const std::string log = radicale_.log().substr(from);
    // The group catches the method in capitals between "] " and " request for ", so a line with "]
    // PUT request for " adds "PUT".
    static const std::regex line(R"(\] ([A-Z]+) request for )");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  }
  // Take this mark just before the call to be watched; requests already in the log then stay out
  // of requests_since().
  std::size_t log_size() const { return radicale_.log().size(); }
  // A plan inside the published window: three planned sessions, one done, an exam, a day off.
  void make_plan() {
    // Gives six events, the number the tests count on: sessions on days 1, 2, 9 and -3, the exam
    // on day 12, and the day off, which spans days 20 and 21 but is one event. Another entry here
    // changes the expected counts in nearly all tests that call it.
    const std::string a = add_topic("Algebra"), b = add_topic("Biology", {}, 2, "Bio");
    add_session(a, day(1));
    add_session(b, day(2), "manual", "scheduled", nullptr, "18:30");
    add_session(a, day(9));
    const std::string done = add_session(b, day(-3));
    // Completed directly in the store, so the plan already holds a finished session before the
    // first sync.
    test_store().update_session(done, {{"status", "completed"}, {"rating", 7}});
    add_exam(day(12), Json::array({a}));
    add_special(day(20), day(21), "off");
  }
  // Created, updated and unchanged add up to the events in the window, so (0, 1, 0, 5) still means
  // six. `success` is compared first because a failed answer carries an error and no counts, and
  // the const object must not be asked for keys it lacks.
  static bool answered(const Json& r, int created, int updated, int deleted, int unchanged) {
    return r["success"] == true && r["created"] == created && r["updated"] == updated && r["deleted"] == deleted &&
           r["unchanged"] == unchanged;
  }
};

// One long sequence in which each step starts from what the step before published, so the steps
// cannot be reordered. The counts run 6 created, 6 unchanged, 1 updated, 1 created again, 1
// deleted, which leaves 5.
TEST_F(CalendarSyncTest, DiscoveryMakesTheQuilletCalendarAndSyncsSendOnlyWhatChanged) {
  make_plan();
  Json set = call("set_calendar_account", account());
  ASSERT_EQ(set["success"], true) << set.dump();
  // The server's address already ends in a slash, so the calendar found or made is the address
  // plus "student/quillet/".
  EXPECT_EQ(set["calendar_url"], radicale_.url() + std::string(USER) + "/quillet/");
  Json got = call("get_calendar_account");
  EXPECT_EQ(got["username"], USER);
  EXPECT_EQ(got["calendar_url"], set["calendar_url"]);
  // The account can be read back, but the password is not part of the answer.
  EXPECT_FALSE(got.contains("password"));

  // First publish: every event of the window (6) is new.
  Json first = call("sync_calendar");
  EXPECT_TRUE(answered(first, 6, 0, 0, 0)) << first.dump();
  EXPECT_EQ(radicale_.items("quillet").size(), 6u);
  EXPECT_EQ(call("get_calendar_account")["status"], "ok");

  // Nothing changed: one listing request and nothing else.
  std::size_t mark = log_size();
  Json second = call("sync_calendar");
  EXPECT_TRUE(answered(second, 0, 0, 0, 6)) << second.dump();
  // Comparing the whole list also rules out repeated listings and needless PUTs, which the counts
  // in the answer would not show.
  EXPECT_EQ(requests_since(mark), std::vector<std::string>{"PROPFIND"});

  // A session completed: exactly its event is sent again.
  const Json planned = test_store().get_sessions_in_range(day(1), day(1))[0];
  // Written to the store and not through the API, so the sync asked for below is the one that has
  // to find the change. The count of one update holds only if no background sync published it
  // first.
  test_store().update_session(planned["id"], {{"status", "completed"}, {"rating", 9}});
  mark = log_size();
  Json third = call("sync_calendar");
  EXPECT_TRUE(answered(third, 0, 1, 0, 5)) << third.dump();
  // The listing comes first because it tells what the server holds; the single PUT is the
  // completed session.
  EXPECT_EQ(requests_since(mark), (std::vector<std::string>{"PROPFIND", "PUT"}));

  // An event deleted on the server comes back; one edited there is overwritten.
  auto items = radicale_.items("quillet");
  // Stops the test here if an item is missing, since items[0] below must exist.
  ASSERT_EQ(items.size(), 6u);
  // Removing the file from Radicale's storage looks to the program as if another client had
  // deleted the event. It counts as created again, not as updated, because the server no longer
  // lists it.
  std::filesystem::remove(items[0]);
  Json fourth = call("sync_calendar");
  EXPECT_TRUE(answered(fourth, 1, 0, 0, 5)) << fourth.dump();

  // A session removed from the plan is deleted from the calendar.
  test_store().delete_session(test_store().get_sessions_in_range(day(9), day(9))[0]["id"]);
  // Day 9 holds a single session, so index 0 is that one. Its event is still on the server but no
  // longer in the plan, which makes it the one deletion.
  Json fifth = call("sync_calendar");
  EXPECT_TRUE(answered(fifth, 0, 0, 1, 5)) << fifth.dump();
  EXPECT_EQ(radicale_.items("quillet").size(), 5u);
  // None of the five syncs may leave a record in the error log, even where its answer looked
  // right.
  EXPECT_EQ(dir_.error_records(), 0) << dir_.error_log();
}

TEST_F(CalendarSyncTest, AnEventEditedOnTheServerIsOverwritten) {
  make_plan();
  ASSERT_EQ(call("set_calendar_account", account())["success"], true);
  ASSERT_EQ(call("sync_calendar")["created"], 6);
  // Edited by another program: a new ETag, another summary.
  const std::string url = call("get_calendar_account")["calendar_url"];
  // Which of the six events comes first does not matter, as each has a SUMMARY line to replace.
  auto item = radicale_.items("quillet")[0];
  std::string text = read_all(item);
  // The pattern stops before the CR or LF, so the line end survives and the text remains a valid
  // calendar object.
  text = std::regex_replace(text, std::regex("SUMMARY:[^\r\n]*"), "SUMMARY:Edited elsewhere");
  // The edit goes through the server, which then gives the item a new ETag. The name of the
  // storage file serves as the last part of the item's address.
  auto put = raw("PUT", url + item.filename().string(), text, {"Content-Type: text/calendar"});
  // Integer division accepts any 2xx status: 201 and 204 both give 2.
  ASSERT_EQ(put.status / 100, 2) << put.status;
  Json r = call("sync_calendar");
  EXPECT_TRUE(answered(r, 0, 1, 0, 5)) << r.dump();
  // The same file is read again: the event was overwritten in place with the plan's text, in line
  // with one update and no creation.
  EXPECT_EQ(read_all(item).find("Edited elsewhere"), std::string::npos);
}

TEST_F(CalendarSyncTest, AlarmsFollowTheSetting) {
  make_plan();
  ASSERT_EQ(call("set_calendar_account", account())["success"], true);
  ASSERT_EQ(call("sync_calendar")["created"], 6);
  test_store().update_settings({{"calendar_alarm_minutes", 15}});
  // The setting is part of each event's text, so changing it makes all six differ from what was
  // published. They must count as updates, since none is new or removed.
  Json r = call("sync_calendar");
  EXPECT_TRUE(answered(r, 0, 6, 0, 0)) << r.dump();
  // In iCalendar a trigger of -PT15M fires 15 minutes before the event starts.
  for (const auto& item : radicale_.items("quillet"))
    EXPECT_NE(read_all(item).find("TRIGGER:-PT15M"), std::string::npos);
  // A JSON null switches the alarms off. That changes the six texts once more, and the whole
  // VALARM block has to go, not just its trigger.
  test_store().update_settings({{"calendar_alarm_minutes", nullptr}});
  EXPECT_TRUE(answered(call("sync_calendar"), 0, 6, 0, 0));
  for (const auto& item : radicale_.items("quillet")) EXPECT_EQ(read_all(item).find("VALARM"), std::string::npos);
}

TEST_F(CalendarSyncTest, AGivenCalendarAddressIsUsedAsItIs) {
  make_plan();
  // The calendar has to exist before the account names it; an address without a calendar is
  // refused, as RefusedAccountsKeepNothing shows.
  auto made = raw("MKCALENDAR", radicale_.url() + USER + "/lectures/");
  ASSERT_EQ(made.status, 201);
  Json set = call("set_calendar_account", account({{"calendar_url", radicale_.url() + USER + "/lectures/"}}));
  ASSERT_EQ(set["success"], true) << set.dump();
  EXPECT_EQ(set["calendar_url"], radicale_.url() + USER + "/lectures/");
  EXPECT_EQ(call("sync_calendar")["created"], 6);
  EXPECT_EQ(radicale_.items("lectures").size(), 6u);
  // With an address given, no events may go to the calendar that discovery would have picked.
  EXPECT_TRUE(radicale_.items("quillet").empty());
}

// Refused logins and addresses: a clear reason, and nothing kept (no account, no password).
TEST_F(CalendarSyncTest, RefusedAccountsKeepNothing) {
  struct Case {
    Json extra;
    std::string error;
  };
  // Each case spoils one field of an otherwise valid account, so its error can come from that
  // field alone. The ftp case points at loopback, which shows that a local host does not excuse a
  // wrong scheme.
  const Case cases[] = {
      {{{"password", "wrong"}}, "password refused"},
      {{{"calendar_url", radicale_.url() + USER + "/missing/"}}, "calendar not found"},
      {{{"url", "http://192.0.2.1/"}}, "the address must start with https://"},
      {{{"url", "ftp://127.0.0.1/"}}, "the address must start with https://"},
      {{{"url", "not an address"}}, "not a web address"},
      {{{"username", ""}}, "url, username and password are needed"},
  };
  for (const auto& c : cases) {
    Json r = call("set_calendar_account", account(c.extra));
    EXPECT_EQ(r["success"], false) << c.extra.dump();
    // rfind with position 0 tests for a prefix: the message must begin with the expected reason
    // but may go on with details.
    EXPECT_EQ(r["error"].get<std::string>().rfind(c.error, 0), 0u) << r.dump();
    // Checked inside the loop, so an account left behind by one case is reported with that case
    // and cannot hide in the next.
    EXPECT_TRUE(call("get_calendar_account").is_null());
    EXPECT_EQ(keyring_.lookup(radicale_.url(), USER), "");
  }
}

TEST_F(CalendarSyncTest, FailedSyncsSayWhyAndChangeNothingLocally) {
  make_plan();
  ASSERT_EQ(call("set_calendar_account", account())["success"], true);
  ASSERT_EQ(call("sync_calendar")["created"], 6);
  // Taken after a good sync, so it holds the last_sync time that the failures below must leave
  // alone.
  const Json before = call("get_calendar_account");
  const auto sessions_before = test_store().get_all_sessions();

  // The calendar is gone from the server.
  auto gone = raw("DELETE", before["calendar_url"]);
  // The calendar must really be gone while the server still answers; only then does the next sync
  // meet a missing calendar and not a dead server.
  ASSERT_EQ(gone.status / 100, 2);
  Json missing = call("sync_calendar");
  // Compares the whole object: a failed sync answers its reason and no counts.
  EXPECT_EQ(missing, Json({{"success", false}, {"error", "calendar not found"}}));
  Json after = call("get_calendar_account");
  EXPECT_EQ(after["status"], "failed");
  EXPECT_EQ(after["error"], "calendar not found");
  // last_sync stays at the last sync that worked, while status and error describe the latest try.
  EXPECT_EQ(after["last_sync"], before["last_sync"]);

  // Has to come after the DELETE above, which needs a running server. The new error then replaces
  // the stored "calendar not found".
  radicale_.stop();
  EXPECT_EQ(call("sync_calendar"), Json({{"success", false}, {"error", "server unreachable"}}));
  EXPECT_EQ(call("get_calendar_account")["error"], "server unreachable");
  EXPECT_EQ(test_store().get_all_sessions(), sessions_before);
}

// Without a Secret Service (a program whose session bus does not exist) nothing is kept.
TEST_F(CalendarSyncTest, NoSecretServiceIsAClearErrorAndKeepsNothing) {
  const Json fields = account();
  // Runs in a child process because the test process has a working session bus. The child gets a
  // bus address with no socket behind it and a runtime folder inside the test's own, so it finds
  // no bus there either.
  auto r = quillet::testing::run_process({QUILLET_BINARY, "call", "set_calendar_account", fields.dump()},
                                         {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_.root() / "no-bus").string(),
                                          "XDG_RUNTIME_DIR=" + dir_.root().string()});
  // The refusal is an answer of the operation and not a crash, so the program still exits with 0
  // and prints JSON.
  ASSERT_EQ(r.status, 0) << r.err;
  Json answer = Json::parse(r.out);
  EXPECT_EQ(answer["success"], false);
  EXPECT_EQ(answer["error"].get<std::string>().rfind("no Secret Service to keep the password", 0), 0u) << r.out;
  EXPECT_TRUE(call("get_calendar_account").is_null());
  EXPECT_EQ(keyring_.lookup(radicale_.url(), USER), "");
}

TEST_F(CalendarSyncTest, ThePasswordIsOnlyInTheSecretService) {
  make_plan();
  ASSERT_EQ(call("set_calendar_account", account())["success"], true);
  // Proves that the password was stored at all; without this the searches below would also pass
  // for an account that was never saved.
  EXPECT_EQ(keyring_.lookup(radicale_.url(), USER), PASSWORD);
  ASSERT_EQ(call("sync_calendar")["success"], true);
  call("sync_calendar", nullptr);
  call("set_calendar_account", account({{"password", "wrong"}}));  // a refused try is no log entry with it
  // The syncs, the refused account and the backup come before the search, so whatever they write
  // to the data folder is searched too.
  ASSERT_EQ(call("backup_now")["success"], true);
  const std::string exported = call("export_data").dump();
  EXPECT_EQ(exported.find(PASSWORD), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.data_dir())) {
    // Folders and other special entries have no content to read.
    if (!entry.is_regular_file()) continue;
    // The search runs over raw bytes, so it covers the binary database as well as text files.
    EXPECT_EQ(read_all(entry.path()).find(PASSWORD), std::string::npos) << entry.path();
  }

  // Removed: the password leaves the Secret Service, the events stay on the server.
  EXPECT_EQ(call("remove_calendar_account"), Json({{"success", true}}));
  EXPECT_EQ(keyring_.lookup(radicale_.url(), USER), "");
  EXPECT_TRUE(call("get_calendar_account").is_null());
  EXPECT_EQ(radicale_.items("quillet").size(), 6u);
}

TEST_F(CalendarSyncTest, RemovingWithDeleteEventsEmptiesTheCalendar) {
  make_plan();
  ASSERT_EQ(call("set_calendar_account", account())["success"], true);
  ASSERT_EQ(call("sync_calendar")["created"], 6);
  // Contrast with the removal in the test above, which leaves the six events on the server because
  // it does not pass delete_events.
  EXPECT_EQ(call("remove_calendar_account", Json{{"delete_events", true}}), Json({{"success", true}}));
  EXPECT_TRUE(radicale_.items("quillet").empty());
  EXPECT_EQ(keyring_.lookup(radicale_.url(), USER), "");
}

// A change of the plan through the API syncs in the background, without a call to sync_calendar.
TEST_F(CalendarSyncTest, PlanChangesSyncInTheBackground) {
  const std::string a = add_topic("Algebra");
  add_session(a, day(1), "manual");
  ASSERT_EQ(call("set_calendar_account", account())["success"], true);
  // Polls the storage up to 300 times with 100 ms between, about 30 seconds, and returns at the
  // first match. The items are listed anew in each round because the background sync adds files
  // while this waits.
  auto published = [&](const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      for (const auto& item : radicale_.items("quillet"))
        if (read_all(item).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  EXPECT_TRUE(published("Review: t-Algebra")) << "the account's first sync";
  // Added through the API and not through test_store(), since it is the API call that sets off the
  // background sync.
  Json added = call("add_exam", Json{{"name", "Final"}, {"subject", "Math"}, {"exam_date", day(10)}});
  ASSERT_EQ(added["success"], true) << added.dump();
  EXPECT_TRUE(published("Exam: Final")) << "the exam reached the calendar";
  // The exam's file can appear while the sync is still running, so the status may lag behind it.
  // Waiting for "ok" first keeps the check below from failing on timing.
  for (int i = 0; i < 300 && call("get_calendar_account")["status"] != "ok"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(call("get_calendar_account")["status"], "ok");
}

// An answer longer than the request allows ends the transfer instead of filling the memory.
TEST_F(CalendarSyncTest, AnAnswerOverItsLimitIsRefused) {
  // Depth 1 asks for the collection and its direct members. The fields are set by position, the
  // last one being an empty body.
  services::DavRequest request{"PROPFIND", radicale_.url() + USER + "/", USER, PASSWORD, {"Depth: 1"}, {}};
  const auto whole = services::get().dav_request(request);
  // 207 is the normal multi-status answer to PROPFIND. Stopping here otherwise also guards the
  // subtraction below, which would wrap round to a huge limit for an empty body.
  ASSERT_EQ(whole.status, 207) << whole.failure;
  // One byte too few is the tightest case that must fail.
  request.max_body_bytes = whole.body.size() - 1;
  const auto cut = services::get().dav_request(request);
  EXPECT_EQ(cut.failure, "too_large");
  EXPECT_LE(cut.body.size(), request.max_body_bytes);
  // The limit is inclusive: an answer of exactly this size passes. This relies on the server
  // giving the same answer, byte for byte in length, each time.
  request.max_body_bytes = whole.body.size();
  EXPECT_EQ(services::get().dav_request(request).status, 207);
}

// The wait is 30 seconds times 2 to the power of the failures less one, capped at 1800: the fourth
// gives 30 * 8 = 240, the seventh would give 30 * 64 = 1920 and is cut to 1800.
TEST(CalendarSyncWorker, BackOffDoublesUpToHalfAnHour) {
  using calendar_sync::SyncWorker;
  using std::chrono::seconds;
  EXPECT_EQ(SyncWorker::backoff(1), seconds(30));
  EXPECT_EQ(SyncWorker::backoff(2), seconds(60));
  EXPECT_EQ(SyncWorker::backoff(4), seconds(240));
  EXPECT_EQ(SyncWorker::backoff(7), seconds(1800));
  // A long run of failures must stay at the cap; 30 * 2^49 would not fit into 32 bits.
  EXPECT_EQ(SyncWorker::backoff(50), seconds(1800));
}

TEST(CalendarAddresses, ResolveAndCompare) {
  using calendar_sync::decoded_path;
  using calendar_sync::resolve;
  // A path that starts with a slash replaces the whole path but keeps scheme, host and port.
  EXPECT_EQ(resolve("https://h.example:8443/dav/", "/principals/me/"), "https://h.example:8443/principals/me/");
  // A bare name is added to the base folder, while the complete address in the next check replaces
  // the base altogether.
  EXPECT_EQ(resolve("https://h.example/dav/cal/", "item.ics"), "https://h.example/dav/cal/item.ics");
  EXPECT_EQ(resolve("https://h.example/dav/", "https://other.example/x/"), "https://other.example/x/");
  // Scheme, host and port are dropped and %40 becomes @. Servers may write the same item either
  // way, so paths are compared in this form.
  EXPECT_EQ(decoded_path("http://127.0.0.1:5232/u/a%40b.ics"), "/u/a@b.ics");
  EXPECT_EQ(decoded_path("/u/a%40b.ics"), decoded_path("/u/a@b.ics"));
}

}  // namespace
}  // namespace quillet::api::testing

// Busy calendars into the plan: recurrences expanded by libical from .ics fixtures, mapped onto
// days off, blocked times and reduced days, and the subscriptions' operations (a local file and
// a CalDAV calendar of the account on a real Radicale).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

#include "api/study_fixture.h"
#include "backend/calendar_sync/busy.h"
#include "platform/services.h"
#include "support/calendar_servers.h"
#include "test_paths.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

// Built from the source directory, so the tests find their fixtures from whatever directory they
// are started in.
const std::filesystem::path FIXTURES = std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/calendar/fixtures";

// Binary mode keeps the line ends of the .ics as they are. A file that cannot be opened gives an
// empty string, not an error.
std::string fixture(const std::string& name) {
  std::ifstream in(FIXTURES / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// This computer's zone for one test.
class LocalZone {
 public:
  // Copies the old TZ before setting the new one, because setenv may invalidate the pointer getenv
  // returned. TZ belongs to the whole process, and tzset makes the C library read it again.
  explicit LocalZone(const char* zone) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Puts back what was there before. Two of these in one scope end in reverse order, so the inner
  // one restores the outer one's zone first.
  ~LocalZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which is not the same as TZ set to an empty string.
  std::optional<std::string> saved_;
};

// "2026-03-10 10:00-12:00 Analysis lecture", or "2026-03-10..2026-03-13 all day Field trip".
std::vector<std::string> described(const std::vector<services::BusyEvent>& events) {
  std::vector<std::string> out;
  // Takes minutes since midnight: 990 becomes 16:30.
  auto hm = [](int m) {
    char t[32];
    std::snprintf(t, sizeof t, "%02d:%02d", m / 60, m % 60);
    return std::string(t);
  };
  for (const auto& e : events)
    out.push_back(e.all_day ? e.start_day + ".." + e.end_day + " all day " + e.summary
                            : e.start_day + " " + hm(e.start_minute) + "-" + hm(e.end_minute) + " " + e.summary +
                                  (e.transparent ? " (free)" : ""));
  // Each line starts with its date, and a timed one goes on with the hour, so sorting as text
  // gives the order of time whatever order the expansion returned.
  std::sort(out.begin(), out.end());
  return out;
}

// Expands a fixture in the zone set at the time of the call, so a LocalZone has to be alive before
// it.
std::vector<std::string> expanded(const std::string& name, const char* first = "2026-03-02",
                                  const char* last = "2026-06-30") {
  return described(services::calendar().expand_busy(fixture(name), first, last));
}

TEST(BusyExpansion, AWeeklyLectureAcrossTheDaylightSavingChange) {
  // Wall-clock 10:00 in Berlin before and after the change on 29 March; the 17th is excluded and
  // the 31st moved to 1 April in the afternoon.
  {
    LocalZone berlin("Europe/Berlin");
    EXPECT_EQ(expanded("lecture_dst.ics"),
              (std::vector<std::string>{
                  "2026-03-10 10:00-12:00 Analysis lecture", "2026-03-24 10:00-12:00 Analysis lecture",
                  "2026-04-01 14:00-16:00 Analysis lecture (moved)", "2026-04-07 10:00-12:00 Analysis lecture",
                  "2026-04-14 10:00-12:00 Analysis lecture"}));
  }
  // The same lectures seen from UTC: an hour earlier in winter, two in summer.
  LocalZone utc("UTC");
  EXPECT_EQ(
      expanded("lecture_dst.ics"),
      (std::vector<std::string>{"2026-03-10 09:00-11:00 Analysis lecture", "2026-03-24 09:00-11:00 Analysis lecture",
                                "2026-04-01 12:00-14:00 Analysis lecture (moved)",
                                "2026-04-07 08:00-10:00 Analysis lecture", "2026-04-14 08:00-10:00 Analysis lecture"}));
  // Only the instances inside the range.
  EXPECT_EQ(expanded("lecture_dst.ics", "2026-03-20", "2026-04-03").size(), 2u);
}

// The call takes place at 14:00 UTC, which is 15:00 in Berlin and 23:00 in Tokyo. The choir has no
// zone and stays at 18:00 in both.
TEST(BusyExpansion, ZonedFloatingAllDayAndFreeEvents) {
  LocalZone berlin("Europe/Berlin");
  EXPECT_EQ(expanded("zoned_floating.ics"),
            (std::vector<std::string>{"2026-03-05 15:00-16:00 Call with New York", "2026-03-06 18:00-20:00 Choir",
                                      "2026-03-07 10:00-11:00 Maybe coffee (free)",
                                      "2026-03-10..2026-03-13 all day Field trip"}));
  LocalZone tokyo("Asia/Tokyo");  // a floating time stays as written
  // The call ends at midnight of the next day and shows as 00:00, so its end minute is 0 and lies
  // below its start minute.
  EXPECT_EQ(expanded("zoned_floating.ics")[0], "2026-03-05 23:00-00:00 Call with New York");
  EXPECT_EQ(expanded("zoned_floating.ics")[1], "2026-03-06 18:00-20:00 Choir");
}

// An exception and not an empty list, so that a wrong file can be told from a calendar without
// events.
TEST(BusyExpansion, TextThatIsNoCalendarIsRefused) {
  EXPECT_THROW(services::calendar().expand_busy("hello", "2026-03-02", "2026-03-09"), std::runtime_error);
}

// Checks both the counts and the entries made from the events. A timed event becomes an off entry
// with times, an all-day one an off entry without, and a day whose busy hours reach the threshold
// gets a reduced entry besides its blocks.
TEST(BusyEntries, EventsBecomeDaysOffBlocksAndReducedDays) {
  LocalZone berlin("Europe/Berlin");
  const Date first = *parse_date("2026-03-02"), last = *parse_date("2026-08-29");
  auto events = services::calendar().expand_busy(fixture("shifts.ics"), "2026-03-02", "2026-08-29");
  auto more = services::calendar().expand_busy(fixture("zoned_floating.ics"), "2026-03-02", "2026-08-29");
  // Both fixtures go into one list, so that the hours of a shift and of the choir on the same day
  // add up.
  events.insert(events.end(), more.begin(), more.end());
  // The last argument is the number of busy hours that makes a day reduced. At 6, a shift of 8.5
  // hours is enough by itself, while the call (1 hour) and the choir (2 hours) are not.
  const auto r = calendar_sync::busy_entries(events, "Work", first, last, 6);
  EXPECT_EQ(r.days_off, 1);      // the field trip
  EXPECT_EQ(r.blocks, 6 + 2);    // six shifts, the call and the choir; the free coffee takes no time
  EXPECT_EQ(r.reduced_days, 6);  // each shift is 8.5 hours
  std::vector<std::string> seen;
  // Writes each entry as one line of text. Null times become empty, so an entry for a whole day
  // shows a lone dash.
  for (const Json& e : r.entries)
    seen.push_back(
        e["date_type"].get<std::string>() + " " + e["start_date"].get<std::string>() + ".." +
        e["end_date"].get<std::string>() + " " + (e["start_time"].is_null() ? "" : e["start_time"].get<std::string>()) +
        "-" + (e["end_time"].is_null() ? "" : e["end_time"].get<std::string>()) + " " + e["name"].get<std::string>());
  std::sort(seen.begin(), seen.end());
  // The first line, because off sorts before reduced and this is the earliest day.
  EXPECT_EQ(seen[0], "off 2026-03-02..2026-03-02 08:00-16:30 Work: Shift");
  // The event's end day, 13 March, is the day after its last one, while the end date of an entry
  // still belongs to it. The trip therefore ends on the 12th here.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "off 2026-03-10..2026-03-12 - Work: Field trip"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "reduced 2026-03-13..2026-03-13 - Work: busy day"), seen.end());

  // A higher threshold: only the day of a shift and the choir (10.5 hours) is reduced.
  EXPECT_EQ(calendar_sync::busy_entries(events, "Work", first, last, 9).reduced_days, 1);
  // Above the 10.5 hours of the fullest day, so no day is reduced.
  EXPECT_EQ(calendar_sync::busy_entries(events, "Work", first, last, 11).reduced_days, 0);
  // Only the days of the range.
  EXPECT_EQ(
      calendar_sync::busy_entries(events, "Work", *parse_date("2026-03-11"), *parse_date("2026-03-11"), 6).days_off, 1);
}

class BusyCalendarTest : public StudyTest {
 protected:
  // A member, so the zone is set before SetUp runs and holds until the test is over.
  LocalZone berlin_{"Europe/Berlin"};
  // Finds a calendar's entries by the id they carry. The user's own entries do not match.
  std::vector<Json> entries_of(const std::string& id) {
    std::vector<Json> out;
    for (const Json& sd : test_store().get_all_special_dates())
      if (sd["busy_calendar_id"] == id) out.push_back(sd);
    return out;
  }
  // Works on a copy in the test's own directory, so a test can rewrite or delete the file without
  // touching the fixture.
  std::filesystem::path copy_fixture(const std::string& name) {
    auto to = dir_.root() / name;
    std::filesystem::copy_file(FIXTURES / name, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }
};

TEST_F(BusyCalendarTest, AFileSubscriptionIsAddedRefreshedAndRemoved) {
  const auto file = copy_fixture("shifts.ics");
  Json added = call("add_busy_calendar", Json{{"name", "Cafe"}, {"url", file.string()}});
  ASSERT_EQ(added["success"], true) << added.dump();
  const std::string id = added["id"];
  EXPECT_EQ(added["events"], 6);
  EXPECT_EQ(added["blocks"], 6);
  EXPECT_EQ(added["reduced_days"], 6);
  EXPECT_EQ(added["days_off"], 0);
  // Each of the six shifts gives two entries, its block and the reduced day.
  EXPECT_EQ(entries_of(id).size(), 12u);
  // They show with the user's own entries, and change only with their calendar.
  const std::string entry = entries_of(id)[0]["id"];
  EXPECT_EQ(call("delete_special_date", entry)["success"], false);
  EXPECT_EQ(call("update_special_date", entry, Json{{"name", "mine"}})["success"], false);
  EXPECT_EQ(entries_of(id).size(), 12u);
  Json listed = call("get_busy_calendars");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Cafe");
  EXPECT_EQ(listed[0]["status"], "ok");
  EXPECT_EQ(listed[0]["events"], 6);

  // Refresh replaces: the series now has two shifts.
  {
    // The braces around this close the stream, so the new text is on disk before the refresh reads
    // it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::regex_replace(fixture("shifts.ics"), std::regex("COUNT=6"), "COUNT=2");
  }
  Json refreshed = call("refresh_busy_calendars");
  ASSERT_EQ(refreshed["success"], true);
  EXPECT_EQ(refreshed["calendars"][0]["events"], 2);
  EXPECT_EQ(refreshed["calendars"][0]["error"], nullptr);
  // Two shifts with two entries each. Had the refresh added instead of replaced, there would be
  // 16.
  EXPECT_EQ(entries_of(id).size(), 4u);

  // A refresh that fails keeps what the calendar said before.
  std::filesystem::remove(file);
  Json failed = call("refresh_busy_calendars");
  // The failure is reported with the calendar it belongs to.
  EXPECT_NE(failed["calendars"][0]["error"], nullptr);
  EXPECT_EQ(entries_of(id).size(), 4u);
  EXPECT_EQ(call("get_busy_calendars")[0]["status"], "failed");

  EXPECT_EQ(call("delete_busy_calendar", id), Json({{"success", true}}));
  EXPECT_TRUE(entries_of(id).empty());
  EXPECT_TRUE(call("get_busy_calendars").empty());
  // The first delete took the subscription away together with its entries, so there is nothing
  // left to delete.
  EXPECT_EQ(call("delete_busy_calendar", id)["success"], false);
}

// An export carries the student's own days off, not a calendar's: after an import the
// subscription still owns its entries, and a refresh replaces them instead of adding more.
TEST_F(BusyCalendarTest, ImportKeepsBusyEntriesWithTheirCalendar) {
  const auto file = copy_fixture("shifts.ics");
  add_special("2026-04-01", "2026-04-02", "off");
  Json added = call("add_busy_calendar", Json{{"name", "Cafe"}, {"url", file.string()}});
  ASSERT_EQ(added["success"], true) << added.dump();
  const std::string id = added["id"];
  const std::string exported = call("export_data").dump();
  // The entries' names start with the calendar's name and a colon, so this text would show up if
  // one of them were exported.
  EXPECT_EQ(exported.find("Cafe: "), std::string::npos) << "busy entries are no data of the student";
  ASSERT_EQ(call("backup_now")["success"], true);
  Json imported = call("import_data", exported);
  ASSERT_EQ(imported["success"], true) << imported.dump();
  EXPECT_EQ(imported["skipped"], 0);
  // The student's one entry, not doubled by the import, and the calendar's twelve.
  EXPECT_EQ(test_store().get_all_special_dates().size(), 1u + 12u);
  EXPECT_EQ(entries_of(id).size(), 12u);
  ASSERT_EQ(call("refresh_busy_calendars")["calendars"][0]["error"], nullptr);
  EXPECT_EQ(entries_of(id).size(), 12u);
  // If the import had cut the entries off from their calendar, the refresh would have left them
  // standing and added twelve more.
  EXPECT_EQ(test_store().get_all_special_dates().size(), 1u + 12u);

  // A document that does carry an entry of a busy calendar: the entry is skipped, not made the
  // student's own.
  Json doc = Json::parse(exported);
  // A copy of the student's own valid entry with a new id, so the calendar's id is the reason it
  // is skipped.
  Json carried = doc["special_dates"][0];
  carried["id"] = "carried-busy-entry";
  carried["busy_calendar_id"] = id;
  doc["special_dates"].push_back(carried);
  imported = call("import_data", doc.dump());
  ASSERT_EQ(imported["success"], true) << imported.dump();
  EXPECT_EQ(imported["skipped"], 1);
  EXPECT_EQ(test_store().get_all_special_dates().size(), 1u + 12u);
}

TEST_F(BusyCalendarTest, ThePlanAvoidsBusyDays) {
  for (int i = 1; i <= 12; ++i) add_reviewed("Topic " + std::to_string(i), 1.0 + i, 1 + i % 4);
  // Counts the sessions still to come on the three days of the trip. The comparison adds 1 or 0.
  auto on_the_trip = [&] {
    int n = 0;
    for (const Json& s : test_store().get_sessions_in_range("2026-03-10", "2026-03-12"))
      n += s["status"] == "scheduled";
    return n;
  };
  call("recalculate_schedule");
  // Without this check the test would pass even if the plan had nothing on those days to begin
  // with.
  ASSERT_GT(on_the_trip(), 0) << "without the busy calendar the plan uses those days";
  const auto file = copy_fixture("zoned_floating.ics");
  ASSERT_EQ(call("add_busy_calendar", Json{{"name", "Life"}, {"url", file.string()}})["success"], true);
  // Nothing recalculates between adding the calendar and this line, so adding it has to move the
  // sessions itself.
  EXPECT_EQ(on_the_trip(), 0);
}

TEST_F(BusyCalendarTest, UnreadableSubscriptionsAreRefusedAndNothingIsKept) {
  struct Case {
    Json fields;
    std::string error;
  };
  const Case cases[] = {
      {{{"name", "X"}, {"url", (dir_.root() / "missing.ics").string()}}, "cannot read"},
      {{{"name", "X"}, {"url", "http://192.0.2.1/cal.ics"}}, "the address must start with https://"},
      {{{"name", "X"}}, "a busy calendar needs a name and an address"},
  };
  for (const auto& c : cases) {
    Json r = call("add_busy_calendar", c.fields);
    EXPECT_EQ(r["success"], false);
    // rfind from position 0 matches only at the start, so the message may go on after the expected
    // words.
    EXPECT_EQ(r["error"].get<std::string>().rfind(c.error, 0), 0u) << r.dump();
  }
  const auto not_ics = dir_.root() / "notes.ics";
  // The unnamed stream closes at the end of the statement, so the text is written before the
  // calendar is added. This file can be read and fails only on its content.
  std::ofstream(not_ics) << "just some notes";
  Json r = call("add_busy_calendar", Json{{"name", "X"}, {"url", not_ics.string()}});
  EXPECT_EQ(r["error"].get<std::string>().rfind("not a calendar", 0), 0u) << r.dump();
  EXPECT_TRUE(call("get_busy_calendars").empty());
}

TEST_F(BusyCalendarTest, ACalDavCalendarOfTheAccount) {
  quillet::testing::SecretServiceBus::shared();
  quillet::testing::RadicaleServer radicale(dir_.root() / "radicale", "student", "pw 42");
  const std::string timetable = radicale.url() + "student/timetable/";
  // Talks to the server directly, so the calendar is filled without the operations under test.
  auto raw = [&](const std::string& method, const std::string& url, std::string body = {}) {
    return services::get().dav_request(
        {method, url, "student", "pw 42", {"Content-Type: text/calendar"}, std::move(body)});
  };
  ASSERT_EQ(raw("MKCALENDAR", timetable).status, 201);
  // Dividing by 100 accepts any success status, since a PUT may answer 201 or 204.
  ASSERT_EQ(raw("PUT", timetable + "lecture.ics", fixture("lecture_dst.ics")).status / 100, 2);
  ASSERT_EQ(raw("PUT", timetable + "shift.ics", fixture("shifts.ics")).status / 100, 2);
  // The subscription below passes only a name and an address, so the account has to be there first
  // to supply the login.
  ASSERT_EQ(call("set_calendar_account",
                 Json{{"url", radicale.url()}, {"username", "student"}, {"password", "pw 42"}})["success"],
            true);
  Json added = call("add_busy_calendar", Json{{"name", "Uni"}, {"url", timetable}});
  ASSERT_EQ(added["success"], true) << added.dump();
  // Five lectures, as six weekly dates less the excluded 17 March, and six shifts.
  EXPECT_EQ(added["events"], 5 + 6);
  call("remove_calendar_account");
}

}  // namespace
}  // namespace quillet::api::testing

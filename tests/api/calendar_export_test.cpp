// export_calendar: which records become events and UIDs that survive rebuilds. The text itself
// is parsed back by an independent parser in tests/e2e/calendar_file.test.mjs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "backend/scheduler/replan.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using CalendarExportTest = StudyTest;

// Being a set, it merges equal UIDs, so a size that matches the event count also shows that no two
// events share one.
std::set<std::string> uids(const std::string& ics) {
  std::set<std::string> out;
  static const std::regex line("UID:([^\r\n]+)");
  for (std::sregex_iterator it(ics.begin(), ics.end(), line), end; it != end; ++it) out.insert((*it)[1]);
  return out;
}

TEST_F(CalendarExportTest, EmptyRangeIsAnEmptyCalendar) {
  Json r = call("export_calendar", day(0), day(7));
  EXPECT_EQ(r["success"], true);
  EXPECT_EQ(r["events"], 0);
  const std::string ics = r["ics"];
  EXPECT_EQ(ics.rfind("BEGIN:VCALENDAR", 0), 0u) << ics;
  EXPECT_NE(ics.find("VERSION:2.0"), std::string::npos);
  EXPECT_EQ(ics.find("BEGIN:VEVENT"), std::string::npos);
}

TEST_F(CalendarExportTest, EventsOfTheRange) {
  const std::string a = add_topic("a");
  add_session(a, day(1));
  add_session(a, day(2), "manual", "scheduled", nullptr, "18:30");
  const std::string done = add_session(a, day(-1));
  // The rating comes back in the event's text as "rated 8 of 10".
  test_store().update_session(done, {{"status", "completed"}, {"rating", 8}});
  add_session(a, day(-1), "auto", "missed");
  add_session(a, day(3), "auto", "skipped");
  add_session(a, day(20));  // outside
  add_exam(day(5), Json::array({a}));
  add_exam(day(30), Json::array({a}));  // outside
  add_special(day(6), day(12), "off");  // overlaps the end
  add_special(day(4), day(4), "reduced");

  // The range takes in yesterday, so the completed session counts while the missed one of the same
  // day does not. Of the two special dates only the day off becomes an event, although it ends
  // after the range.
  Json r = call("export_calendar", day(-1), day(7));
  EXPECT_EQ(r["success"], true);
  EXPECT_EQ(r["events"], 5) << "two planned, one done, one exam, one day off";
  const std::string ics = r["ics"];
  // The stored "18:30" becomes T183000 behind the date without its dashes.
  EXPECT_NE(ics.find("DTSTART:" + std::regex_replace(day(2), std::regex("-"), "") + "T183000"), std::string::npos)
      << ics;
  EXPECT_NE(ics.find("DURATION:PT25M"), std::string::npos) << ics;
  // The backslash is part of the file: iCalendar text escapes commas.
  EXPECT_NE(ics.find("Done\\, rated 8 of 10."), std::string::npos) << ics;
  EXPECT_EQ(uids(ics).size(), 5u);
}

// A rebuild gives automatic sessions new ids; their UIDs stay, and so do the pinned one's.
TEST_F(CalendarExportTest, UidsSurviveARebuild) {
  add_reviewed("a", 3.0, 2);
  add_reviewed("b", 5.0, 4);
  const std::string c = add_topic("c");
  add_session(c, day(4), "manual");
  // This first rebuild creates the automatic sessions whose ids the second one replaces.
  scheduler::recalculate_schedule(test_store());
  auto ids = [&] {
    std::set<std::string> out;
    for (const Json& s : test_store().get_sessions_in_range(day(0), day(20))) out.insert(s["id"]);
    return out;
  };
  const std::set<std::string> ids_before = ids();
  const std::string before = call("export_calendar", day(0), day(20))["ics"];
  scheduler::recalculate_schedule(test_store());
  const std::set<std::string> ids_after = ids();
  const std::string after = call("export_calendar", day(0), day(20))["ics"];
  // Guards the last comparison, since two empty sets would be equal as well.
  ASSERT_GE(uids(before).size(), 3u);
  // If the ids had stayed the same, equal UIDs would prove nothing.
  EXPECT_NE(ids_before, ids_after) << "the rebuild renewed the automatic sessions";
  EXPECT_EQ(uids(before), uids(after));
}

}  // namespace
}  // namespace quillet::api::testing

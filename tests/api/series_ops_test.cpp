// Repeating special dates and pauses: the days a rule names, one rebuild for the whole series,
// a change or removal of a series or of one entry, and the refusals that write nothing.
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using SeriesTest = StudyTest;  // today is Monday 2026-03-02

// Checks the calls that add, change and remove a series of special dates or study restrictions in
// one go. A rule of weekdays, a date range and a week step is turned into one stored entry per
// day, and the entries are tied together by a shared series_id and carry the rule as text. The
// tests send the rule through the API and then read the entries back from the store, mostly
// through helpers that filter by series_id. Weekdays count from 0 for Monday, and since day(0) is
// a Monday, day(n) falls on weekday n modulo 7. Changing a series replaces its entries under the
// same id, and a refused call must leave the store as it was.
std::vector<std::string> start_days(const Json& entries, const std::string& series_id) {
  std::vector<std::string> out;
  for (const Json& e : entries)
    if (e.value("series_id", Json()) == series_id) out.push_back(e["start_date"]);
  return out;
}

TEST_F(SeriesTest, DaysOfARule) {
  // Take the rule for every second week: the start, Thursday 5 March, lies in the week of Monday 2
  // March, so the counted weeks begin on 2, 16 and 30 March. They give the 5th and 7th, then the
  // 19th and 21st; the Thursday of the third is 2 April, one day past the end.
  struct Case {
    std::vector<int> weekdays;
    std::string start, end;
    // Null leaves the key out of the request, which must then act as a step of one week.
    Json every_weeks;
    std::vector<std::string> expected;
  } cases[] = {
      // Mon, Wed, Fri over two weeks.
      {{0, 2, 4},
       "2026-03-02",
       "2026-03-15",
       nullptr,
       {"2026-03-02", "2026-03-04", "2026-03-06", "2026-03-09", "2026-03-11", "2026-03-13"}},
      // A range that starts mid-week: the first Monday is the next one.
      {{0}, "2026-03-04", "2026-03-17", 1, {"2026-03-09", "2026-03-16"}},
      // Every second week, counted from the week of the start (a Thursday).
      {{3, 5}, "2026-03-05", "2026-04-01", 2, {"2026-03-05", "2026-03-07", "2026-03-19", "2026-03-21"}},
      // Weekdays given out of order and twice; Sunday is 6.
      {{6, 6, 0}, "2026-03-07", "2026-03-09", nullptr, {"2026-03-08", "2026-03-09"}},
      // Across the change to summer time (Europe: 29 March): every calendar day once.
      {{5, 6, 0}, "2026-03-27", "2026-03-31", nullptr, {"2026-03-28", "2026-03-29", "2026-03-30"}},
      // One day.
      {{1}, "2026-03-03", "2026-03-03", nullptr, {"2026-03-03"}},
  };
  // The cases share one store and leave their series in it, so each looks only at the entries with
  // the id it was just given.
  for (const Case& c : cases) {
    Json in = {{"name", "Shift"},
               {"date_type", "off"},
               {"weekdays", c.weekdays},
               {"start_date", c.start},
               {"end_date", c.end}};
    if (!c.every_weeks.is_null()) in["every_weeks"] = c.every_weeks;
    const Json r = call("add_special_date_series", in);
    ASSERT_EQ(r["success"], true) << r.dump();
    EXPECT_EQ(r["created"], c.expected.size());
    // Compares the order as well as the days: entries are read as the store lists them, and the
    // expected days ascend even where the weekdays were given out of order.
    EXPECT_EQ(start_days(quillet::testing::test_store().get_all_special_dates(), r["series_id"]), c.expected)
        << in.dump();
  }
}

TEST_F(SeriesTest, EntriesAreOrdinaryOneDayEntriesThatCarryTheSeries) {
  // The range covers two weeks and weekday 1 is Tuesday, so the entries fall on day(1) and day(8).
  const Json r = call("add_special_date_series", Json{{"name", "Lab"},
                                                      {"date_type", "off"},
                                                      {"weekdays", {1}},
                                                      {"start_date", day(0)},
                                                      {"end_date", day(13)},
                                                      {"start_time", "14:00"},
                                                      {"end_time", "17:00"}});
  ASSERT_EQ(r["success"], true);
  const Json entries = quillet::testing::test_store().get_all_special_dates();
  ASSERT_EQ(entries.size(), 2u);
  for (const Json& e : entries) {
    EXPECT_EQ(e["start_date"], e["end_date"]);
    EXPECT_EQ(e["start_time"], "14:00");
    // The request gave no max_priority; 2 is the value filled in.
    EXPECT_EQ(e["max_priority"], 2);
    EXPECT_EQ(e["series_id"], r["series_id"]);
    // The rule is stored as a string, so it is parsed before comparing, which makes spacing in the
    // text irrelevant. every_weeks is written out as 1 although the request left it out.
    EXPECT_EQ(Json::parse(e["series_rule"].get<std::string>()),
              (Json{{"weekdays", {1}}, {"start_date", day(0)}, {"end_date", day(13)}, {"every_weeks", 1}}));
  }
  // One entry edited and one removed alone; the series keeps the rest.
  EXPECT_EQ(call("update_special_date", entries[0]["id"], Json{{"name", "Lab (moved)"}})["success"], true);
  // Removes just this entry; the other one must stay and keep its link to the series.
  EXPECT_EQ(call("delete_special_date", entries[1]["id"])["success"], true);
  const Json left = quillet::testing::test_store().get_all_special_dates();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["name"], "Lab (moved)");
  EXPECT_EQ(left[0]["series_id"], r["series_id"]);
  // The count is of entries really removed: one is left after the single deletion. The edited
  // entry still belongs to the series and goes with it.
  EXPECT_EQ(call("delete_special_date_series", r["series_id"]), (Json{{"success", true}, {"deleted", 1}}));
  EXPECT_TRUE(quillet::testing::test_store().get_all_special_dates().empty());
}

TEST_F(SeriesTest, ADayOffSeriesKeepsThePlanOffItsDays) {
  // With a stability of 1 and the last review three days ago, the topic is already due, so its
  // plan presses toward the very days the series takes away.
  const std::string t = add_reviewed("t", 1.0, 3);
  ASSERT_EQ(call("recalculate_schedule")["success"], true);
  const Json r = call("add_special_date_series", Json{{"name", "Off"},
                                                      {"date_type", "off"},
                                                      {"weekdays", {0, 1, 2, 3, 4, 5, 6}},
                                                      {"start_date", day(0)},
                                                      {"end_date", day(2)}});
  ASSERT_EQ(r["success"], true);
  // Dates are in year-month-day form, so comparing them as text orders them by day.
  for (const Json& s : sessions_of(t)) EXPECT_GT(s["scheduled_date"].get<std::string>(), day(2)) << s.dump();
  // Moved to the next three days, the plan follows the series at once.
  const Json moved =
      call("update_special_date_series", r["series_id"], Json{{"start_date", day(3)}, {"end_date", day(5)}});
  ASSERT_EQ(moved["success"], true) << moved.dump();
  for (const Json& s : sessions_of(t)) {
    const std::string date = s["scheduled_date"];
    // Days before day(3) are allowed again, since the moved series no longer covers day(0) to
    // day(2).
    EXPECT_TRUE(date < day(3) || date > day(5)) << s.dump();
  }
  // Still three entries: the move replaced the first three and did not add to them.
  EXPECT_EQ(call("delete_special_date_series", r["series_id"])["deleted"], 3);
}

// The entries of the series, in day order, each cut to the given keys.
Json series_entries(const Json& entries, const std::string& series_id, const Json& keys) {
  Json out = Json::array();
  for (const Json& e : entries) {
    // An entry without a series_id, or with a null one, yields null here and never equals an id,
    // so single entries are skipped.
    if (e.value("series_id", Json()) != series_id) continue;
    // Both dates are kept whatever the keys, so every expected record has to name them as well.
    Json cut = {{"start_date", e["start_date"]}, {"end_date", e["end_date"]}};
    for (const Json& k : keys) cut[k.get<std::string>()] = e[k.get<std::string>()];
    out.push_back(cut);
  }
  return out;
}

TEST_F(SeriesTest, ChangingASeriesRemakesItsEntriesUnderTheSameId) {
  // Monday and Wednesday over two weeks: day(0), day(2), day(7) and day(9), four entries before
  // any change.
  const Json shift = {{"name", "Shift"},    {"date_type", "reduced"}, {"max_priority", 3},
                      {"weekdays", {0, 2}}, {"start_date", day(0)},   {"end_date", day(13)}};
  // Monday and Thursday in a single week: day(0) and day(3).
  const Json gym = {{"name", "Gym"},      {"scope", "subject"},   {"subject", "Math"},
                    {"weekdays", {0, 3}}, {"start_date", day(0)}, {"end_date", day(6)}};
  const Json shift_keys = {"name", "date_type", "max_priority", "start_time", "end_time"};
  const Json gym_keys = {"name", "scope", "subject", "topic_id", "topic_name"};
  // One row is one change to a fresh copy of shift or gym. The changes name only what differs, and
  // rule is the full rule after merging. Moving shift to day(7) through day(20) keeps Monday and
  // Wednesday and gives days 7, 9, 14 and 16. With a step of two weeks the original range keeps
  // only days 0 and 2, as the week of day(7) is passed over.
  struct Case {
    const char* what;
    bool pause;
    Json changes;
    std::vector<std::string> days;  // none: the change is refused
    Json fields;                    // what every entry then holds besides its day
    Json rule;
    // Part of the message expected on a refusal; empty for the changes that succeed. Daily entries
    // from day(0) to day(400) count both ends and make 401, one over the limit. A range of day(1)
    // alone is a Tuesday, which shift does not name.
    std::string error_part;
  } cases[] = {
      {"the weekdays",
       false,
       {{"weekdays", {1}}},
       {day(1), day(8)},
       {{"name", "Shift"},
        {"date_type", "reduced"},
        {"max_priority", 3},
        {"start_time", nullptr},
        {"end_time", nullptr}},
       {{"weekdays", {1}}, {"start_date", day(0)}, {"end_date", day(13)}, {"every_weeks", 1}},
       ""},
      {"the range",
       false,
       {{"start_date", day(7)}, {"end_date", day(20)}},
       {day(7), day(9), day(14), day(16)},
       {{"name", "Shift"},
        {"date_type", "reduced"},
        {"max_priority", 3},
        {"start_time", nullptr},
        {"end_time", nullptr}},
       {{"weekdays", {0, 2}}, {"start_date", day(7)}, {"end_date", day(20)}, {"every_weeks", 1}},
       ""},
      {"the name only",
       false,
       {{"name", "Late shift"}},
       {day(0), day(2), day(7), day(9)},
       {{"name", "Late shift"},
        {"date_type", "reduced"},
        {"max_priority", 3},
        {"start_time", nullptr},
        {"end_time", nullptr}},
       {{"weekdays", {0, 2}}, {"start_date", day(0)}, {"end_date", day(13)}, {"every_weeks", 1}},
       ""},
      {"a timed block every second week",
       false,
       {{"date_type", "off"}, {"start_time", "14:00"}, {"end_time", "16:00"}, {"every_weeks", 2}},
       {day(0), day(2)},
       {{"name", "Shift"}, {"date_type", "off"}, {"max_priority", 3}, {"start_time", "14:00"}, {"end_time", "16:00"}},
       {{"weekdays", {0, 2}}, {"start_date", day(0)}, {"end_date", day(13)}, {"every_weeks", 2}},
       ""},
      {"a pause on other days",
       true,
       {{"weekdays", {4}}, {"end_date", day(13)}},
       {day(4), day(11)},
       {{"name", "Gym"}, {"scope", "subject"}, {"subject", "Math"}, {"topic_id", nullptr}, {"topic_name", nullptr}},
       {{"weekdays", {4}}, {"start_date", day(0)}, {"end_date", day(13)}, {"every_weeks", 1}},
       ""},
      // A pause moved to a topic no longer names the subject it paused.
      {"a pause of a topic instead",
       true,
       {{"scope", "topic"}, {"topic_id", "t1"}, {"topic_name", "Limits"}},
       {day(0), day(3)},
       {{"name", "Gym"}, {"scope", "topic"}, {"subject", nullptr}, {"topic_id", "t1"}, {"topic_name", "Limits"}},
       {{"weekdays", {0, 3}}, {"start_date", day(0)}, {"end_date", day(6)}, {"every_weeks", 1}},
       ""},
      {"no weekday", false, {{"weekdays", Json::array()}}, {}, {}, {}, "at least one day"},
      {"an end before the start", false, {{"end_date", day(-1)}}, {}, {}, {}, "ends before it starts"},
      {"more than 400 days",
       false,
       {{"weekdays", {0, 1, 2, 3, 4, 5, 6}}, {"end_date", day(400)}},
       {},
       {},
       {},
       "at most 400"},
      {"a range without the weekdays", false, {{"start_date", day(1)}, {"end_date", day(1)}}, {}, {}, {}, "no day"},
      {"no name", false, {{"name", ""}}, {}, {}, {}, "name"},
      {"a bad kind", false, {{"date_type", "holiday"}}, {}, {}, {}, "date_type"},
      {"changes that are not a map", false, "Mon", {}, {}, {}, "must be a map"},
      {"a pause of a topic without it", true, {{"scope", "topic"}}, {}, {}, {}, "topic_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The names of the add, update and delete calls differ only in this middle part, so one loop
    // body serves both kinds.
    const std::string kind = c.pause ? "study_restriction" : "special_date";
    // Reads the table that belongs to the kind under test, and reads it again at each call, so it
    // can be used before and after the change.
    auto all = [&] {
      return c.pause ? quillet::testing::test_store().get_all_study_restrictions()
                     : quillet::testing::test_store().get_all_special_dates();
    };
    const Json made = call("add_" + kind + "_series", c.pause ? gym : shift);
    ASSERT_EQ(made["success"], true) << made.dump();
    const std::string id = made["series_id"];
    // Taken after the series was added, so it holds the entries a refusal must leave and a success
    // must replace.
    const Json before = all();
    const Json r = call("update_" + kind + "_series", id, c.changes);
    if (c.days.empty()) {
      EXPECT_EQ(r["success"], false) << r.dump();
      EXPECT_NE(r.value("error", "").find(c.error_part), std::string::npos) << r.dump();
      // Whole records are compared, ids included, so a refusal that removed the entries and made
      // them again would also be noticed.
      EXPECT_EQ(all(), before);
    } else {
      ASSERT_EQ(r["success"], true) << r.dump();
      EXPECT_EQ(r["series_id"], id);
      EXPECT_EQ(r["created"], c.days.size());
      // The two counts are separate: changing shift to Tuesdays deletes its four entries and
      // creates two.
      EXPECT_EQ(r["deleted"], before.size());
      Json expected = Json::array();
      for (const std::string& d : c.days) {
        Json e = {{"start_date", d}, {"end_date", d}};
        // Adds the shared fields to the day's two dates, giving one expected record per day in
        // ascending order.
        e.update(c.fields);
        expected.push_back(e);
      }
      const Json after = all();
      EXPECT_EQ(after.size(), c.days.size()) << "no entry is left outside the series";
      EXPECT_EQ(series_entries(after, id, c.pause ? gym_keys : shift_keys), expected);
      // Every entry carries the merged rule, including parts the change did not mention.
      for (const Json& e : after) EXPECT_EQ(Json::parse(e["series_rule"].get<std::string>()), c.rule);
    }
    // After a refusal the old entries are still there to delete, after a change the new ones. The
    // deletion also empties the table, which the size check of the next case relies on.
    EXPECT_EQ(call("delete_" + kind + "_series", id)["deleted"], c.days.empty() ? before.size() : c.days.size());
  }
}

// An entry changed or removed on its own takes the series' values again when the series changes.
TEST_F(SeriesTest, ChangingASeriesRemakesTheEntriesChangedAlone) {
  // Tuesdays within three weeks: day(1), day(8) and day(15).
  const Json r = call(
      "add_special_date_series",
      Json{{"name", "Lab"}, {"date_type", "off"}, {"weekdays", {1}}, {"start_date", day(0)}, {"end_date", day(20)}});
  const Json entries = quillet::testing::test_store().get_all_special_dates();
  ASSERT_EQ(entries.size(), 3u);
  // Moves the first entry from Tuesday to Friday, off the days of the rule, without taking it out
  // of the series.
  ASSERT_EQ(
      call("update_special_date", entries[0]["id"], Json{{"start_date", day(4)}, {"end_date", day(4)}})["success"],
      true);
  ASSERT_EQ(call("delete_special_date", entries[1]["id"])["success"], true);
  const Json u = call("update_special_date_series", r["series_id"], Json{{"name", "Lab B"}});
  // Only two entries were left to delete, the moved one and the untouched one, yet the rule names
  // three days and so three are created.
  EXPECT_EQ(
      u,
      (Json{{"success", true}, {"series_id", r["series_id"]}, {"created", 3}, {"deleted", 2}, {"workouts_moved", 0}}));
  // The moved entry is back on day(1) and the removed day(8) exists again, because the entries are
  // made from the rule and not from what was left of them.
  EXPECT_EQ(series_entries(quillet::testing::test_store().get_all_special_dates(), r["series_id"], {"name"}),
            (Json{{{"start_date", day(1)}, {"end_date", day(1)}, {"name", "Lab B"}},
                  {{"start_date", day(8)}, {"end_date", day(8)}, {"name", "Lab B"}},
                  {{"start_date", day(15)}, {"end_date", day(15)}, {"name", "Lab B"}}}));
}

TEST_F(SeriesTest, AChangeOfASeriesThatIsNotThereIsRefused) {
  // An entry that belongs to no series, there to show that its own id is not taken for a series id
  // and that it survives the refused calls.
  const Json one = call("add_special_date", Json{{"name", "Alone"}, {"start_date", day(1)}, {"date_type", "off"}});
  ASSERT_EQ(one["success"], true);
  const Json before = quillet::testing::test_store().get_all_special_dates();
  // Runs against both kinds; the restriction table is empty throughout, so there too nothing can
  // match.
  for (const char* op : {"update_special_date_series", "update_study_restriction_series"}) {
    const Json r = call(op, "no-such-series", Json{{"name", "X"}});
    EXPECT_EQ(r["success"], false) << op;
    EXPECT_NE(r.value("error", "").find("no series has the id no-such-series"), std::string::npos) << r.dump();
    // The id of an entry outside any series names no series either.
    EXPECT_EQ(call(op, one["special_date"]["id"], Json::object())["success"], false) << op;
  }
  EXPECT_EQ(quillet::testing::test_store().get_all_special_dates(), before);
  EXPECT_TRUE(quillet::testing::test_store().get_all_study_restrictions().empty());
}

TEST_F(SeriesTest, RestrictionSeriesPausesASubjectOnItsDays) {
  // One week with weekdays 0 and 3 gives Monday day(0) and Thursday day(3).
  const Json r = call("add_study_restriction_series", Json{{"name", "Gym"},
                                                           {"scope", "subject"},
                                                           {"subject", "Math"},
                                                           {"weekdays", {0, 3}},
                                                           {"start_date", day(0)},
                                                           {"end_date", day(6)}});
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(start_days(quillet::testing::test_store().get_all_study_restrictions(), r["series_id"]),
            (std::vector<std::string>{day(0), day(3)}));
  // Removal takes both entries in one call and reports how many there were.
  EXPECT_EQ(call("delete_study_restriction_series", r["series_id"]), (Json{{"success", true}, {"deleted", 2}}));
  EXPECT_TRUE(quillet::testing::test_store().get_all_study_restrictions().empty());
}

TEST_F(SeriesTest, BadRulesAreRefusedAndWriteNothing) {
  // A complete, valid request. Each case replaces one key of it, so the refusal can only come from
  // that key.
  const Json good = {
      {"name", "Shift"}, {"date_type", "off"}, {"weekdays", {0}}, {"start_date", day(0)}, {"end_date", day(30)}};
  // Weekdays given as text are refused with the same message as an empty list. An end of
  // 2026-02-30 has the right form but is no calendar day, so the message names the field.
  struct Case {
    const char* key;
    Json value;
    std::string error_part;
  } cases[] = {
      {"weekdays", Json::array(), "at least one day"},
      {"weekdays", {7}, "weekday"},
      {"weekdays", {-1}, "weekday"},
      {"weekdays", "Mon", "at least one day"},
      {"end_date", day(-1), "ends before it starts"},
      {"end_date", "2026-02-30", "end_date"},
      {"every_weeks", 0, "every_weeks"},
      {"every_weeks", 1.5, "every_weeks"},
      {"date_type", "holiday", "date_type"},
      {"name", "", "name"},
      {"max_priority", 9, "max_priority"},
  };
  for (const Case& c : cases) {
    Json in = good;
    in[c.key] = c.value;
    const Json r = call("add_special_date_series", in);
    EXPECT_EQ(r["success"], false) << c.key << " " << c.value;
    // Looks for a part of the message only, which leaves its wording free as long as it names the
    // cause.
    EXPECT_NE(r.value("error", "").find(c.error_part), std::string::npos) << c.key << ": " << r.dump();
  }
  // More than 400 days, and a range with none of the weekdays.
  Json daily = good;
  // Every weekday from day(0) to day(400), both ends counted, makes 401 entries, the smallest
  // number that is too many.
  daily["weekdays"] = {0, 1, 2, 3, 4, 5, 6};
  daily["end_date"] = day(400);
  EXPECT_NE(call("add_special_date_series", daily).value("error", "").find("at most 400"), std::string::npos);
  Json none = good;
  // day(1) to day(5) runs from Tuesday to Saturday, so the Monday of the rule does not occur in
  // it.
  none["end_date"] = day(5);
  none["start_date"] = day(1);
  EXPECT_NE(call("add_special_date_series", none).value("error", "").find("no day"), std::string::npos);
  // Deleting a series that does not exist is an error and not a deletion of zero entries.
  EXPECT_EQ(call("delete_special_date_series", "no-such-series")["success"], false);
  EXPECT_EQ(call("delete_study_restriction_series", "no-such-series")["success"], false);
  // Checked after all the calls above, so a single entry written by one of them would fail the
  // test.
  EXPECT_TRUE(quillet::testing::test_store().get_all_special_dates().empty());
  EXPECT_TRUE(quillet::testing::test_store().get_all_study_restrictions().empty());
}

TEST_F(SeriesTest, ASeriesTravelsThroughExportAndImport) {
  // Wednesdays within three weeks: day(2), day(9) and day(16).
  const Json r = call("add_special_date_series", Json{{"name", "Shift"},
                                                      {"date_type", "reduced"},
                                                      {"weekdays", {2}},
                                                      {"start_date", day(0)},
                                                      {"end_date", day(20)}});
  const Json before = quillet::testing::test_store().get_all_special_dates();
  const Json doc = call("export_data");
  // The export is a map, while the import takes the document as text, hence the dump.
  ASSERT_EQ(call("import_data", doc.dump())["success"], true);
  // Whole records are compared, so ids, series_id and the stored rule must all survive the trip.
  EXPECT_EQ(quillet::testing::test_store().get_all_special_dates(), before);
  // The id handed out before the export still finds all three entries afterwards.
  EXPECT_EQ(call("delete_special_date_series", r["series_id"])["deleted"], 3);
}

}  // namespace
}  // namespace quillet::api::testing

// The narrow reads of the statistics give what the full records hold, column by column, on
// rows that test their cuts and filters: a completion time with a fraction, one cut inside a
// non-ASCII character, a short one, none; every status; planned minutes that are text or null.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "backend/database/database.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;
using Row = std::vector<Json>;
using Rows = std::vector<Row>;

// Eleven sessions and three topics that the tests below read through both the full and the narrow
// functions. The expected counts and days in those tests come from these rows, so a changed row
// means working them out again.
class HistoryTest : public DataTest {
 protected:
  void SetUp() override {
    struct Fixture {
      const char* id;
      const char* topic;
      const char* date;
      Json status;
      Json completed, rating, minutes;
    };
    // The é of s2 is two bytes in UTF-8, c3 a9, and nine bytes stand before it, so a cut at ten
    // bytes keeps c3 alone. The completion of s3 is shorter than ten bytes and s4 has none. s9 has
    // a completion time but is skipped, which shows whether a read goes by the status or by the
    // time.
    const Fixture rows[] = {
        {"s1", "t1", "2026-03-01", "completed", "2026-03-01T18:30:00.123456", 4, 25},
        {"s2", "t2", "2026-03-01", "completed", "2026-03-0\u00e9 late", 2.5, "30"},
        {"s3", "t1", "2026-02-27", "completed", "2026-02", nullptr, 25},
        {"s4", "t2", "2026-02-28", "completed", nullptr, 3, nullptr},
        {"s5", "t1", "2026-03-02", "scheduled", nullptr, nullptr, 40},
        {"s6", "t2", "2026-03-05", "scheduled", nullptr, nullptr, 25},
        {"s7", "t1", "2026-02-20", "scheduled", nullptr, nullptr, 25},  // planned but past
        {"s8", "t2", "2026-03-02", "missed", nullptr, nullptr, 25},
        {"s9", "t1", "2026-03-03", "skipped", "2026-03-03T08:00:00", 1, 25},
        {"s10", "t2", "2026-03-01", nullptr, nullptr, nullptr, 25},  // an import may leave it out
        {"s11", "t1", "2026-03-02", "postponed", nullptr, nullptr, 25},
    };
    for (const Fixture& f : rows) {
      test_store().add_session({{"id", f.id},
                                {"topic_id", f.topic},
                                {"topic_name", "T"},
                                {"subject", "S"},
                                {"scheduled_date", f.date},
                                {"scheduled_time", nullptr},
                                {"scheduled_duration", f.minutes},
                                {"status", f.status},
                                {"is_rescheduled", 0},
                                {"original_date", f.date},
                                {"reschedule_reason", "auto"},
                                {"created_at", "2026-01-01T10:00:00"}});
      // The map given to add_session carries neither the completion nor the rating, so a second
      // write sets them, nulls included.
      test_store().update_session(f.id, {{"completed_date", f.completed}, {"rating", f.rating}});
    }
    // t1 and t3 share priority 2 and t2 has 1. The stability is a fraction, null and a whole
    // number in turn, so the memory read meets each form.
    for (const auto& [id, name, priority, stability] : {std::tuple{"t1", "Algebra", 2, Json(12.5)},
                                                        {"t2", "Botany", 1, Json(nullptr)},
                                                        {"t3", "Chess", 2, Json(3)}}) {
      Json t = {{"id", id},
                {"name", name},
                {"subject", "S"},
                {"priority", priority},
                {"description", "long text"},
                {"color", "#337EA9"},
                {"ease_factor", 2.3},
                {"interval", 4},
                {"repetitions", 2},
                {"next_review_date", nullptr},
                {"session_duration", nullptr},
                {"stability", stability},
                {"difficulty", 4.0},
                {"created_at", "2026-01-01T10:00:00"}};
      test_store().add_topic(t);
    }
    // t2 and t3 stay without a review date, so last_review_date is compared both as a text and as
    // null.
    test_store().update_topic("t1", {{"last_review_date", "2026-02-27"}});
  }

  // The full records in the order they were added (the table's own order).
  static Json sessions_in_added_order() {
    Json all = test_store().get_all_sessions();
    // The ids are compared as text. The case that checks order keeps the completed sessions, s1 to
    // s4, and for those the text order is also the order of adding.
    std::sort(all.begin(), all.end(), [](const Json& a, const Json& b) { return a["id"] < b["id"]; });
    return all;
  }
  // Cuts by bytes, not by characters, so the result may end in half a character. A text under ten
  // bytes stays whole ("2026-02"), and null becomes the empty text.
  static std::string first_ten_bytes(const Json& text) {
    return text.is_string() ? text.get<std::string>().substr(0, 10) : std::string();
  }
};

// Brings both sides of a comparison into one order when the read promises none. Equal rows stay
// in, so a row given once too often or too seldom still shows.
Rows sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Each case states one read twice: narrow calls it and lays its answer out as rows, while keep and
// columns build the same rows from the full records. A new narrow read needs one more entry here.
TEST_F(HistoryTest, NarrowReadsHoldWhatTheRecordsHold) {
  struct Case {
    const char* read;
    bool ordered;  // the read promises the table's order
    std::function<Rows()> narrow;
    std::function<bool(const Json&)> keep;  // of the full records, in added order
    std::function<Row(const Json&)> columns;
  };
  auto completed = [](const Json& s) { return s["status"] == "completed"; };
  const Case cases[] = {
      {"statuses of each day", false,
       [] {
         // The read answers per day and status with a count, so each count is spread into that
         // many equal rows. 2026-03-01 gives "completed" twice and the empty status once, for s1,
         // s2 and s10. The list names every day in the fixture; a session added on another day
         // would be missing from this side.
         Rows out;
         for (const char* day :
              {"2026-02-20", "2026-02-27", "2026-02-28", "2026-03-01", "2026-03-02", "2026-03-03", "2026-03-05"})
           for (const StatusCount& c : test_store().get_day_statuses(day))
             for (std::int64_t i = 0; i < c.sessions; ++i) out.push_back({day, c.status});
         return out;
       },
       [](const Json&) { return true; },
       [](const Json& s) {
         // The narrow read gives a missing status as empty text where the full record holds null,
         // so null is turned into "" before comparing.
         return Row{s["scheduled_date"], s["status"].is_null() ? Json("") : s["status"]};
       }},
      {"completion days", false,
       [] {
         // Spread by count as above. The four completed sessions give "2026-03-01", the nine bytes
         // with the lone c3, "2026-02" and, for s4 without a completion time, the empty day.
         Rows out;
         for (const CompletionDay& d : test_store().get_completion_days())
           for (std::int64_t i = 0; i < d.sessions; ++i) out.push_back({d.day});
         return out;
       },
       completed, [](const Json& s) { return Row{first_ten_bytes(s["completed_date"])}; }},
      {"completed reviews by row number", true,
       [] {
         // The callback may come in any order here: each row is kept with its row number and
         // sorted by it before the numbers are dropped.
         std::vector<std::pair<std::int64_t, Row>> by_row;
         test_store().for_each_completed_review(
             [&](std::int64_t row, std::string_view topic, std::string_view when, const Json& rating) {
               // The topic and time arrive as views, so they are copied into strings that last
               // beyond the call.
               by_row.push_back({row, {std::string(topic), std::string(when), rating}});
             });
         std::sort(by_row.begin(), by_row.end());
         Rows out;
         for (auto& [row, columns] : by_row) out.push_back(std::move(columns));
         return out;
       },
       completed,
       [](const Json& s) {
         // A missing completion time is compared as empty text, but a missing rating stays null,
         // as s3 shows.
         return Row{s["topic_id"], s["completed_date"].is_null() ? Json("") : s["completed_date"], s["rating"]};
       }},
      {"loads of 2026-03-01 to 2026-03-03", false,
       [] {
         // Both end days belong to the range: s1, s2 and s10 lie on the first day and s9 on the
         // last, with s5, s8 and s11 between them. The minutes are compared as stored, whatever
         // their type.
         Rows out;
         for (const SessionLoad& l : test_store().get_session_loads("2026-03-01", "2026-03-03"))
           out.push_back({l.scheduled_date, l.status, l.scheduled_duration});
         return out;
       },
       [](const Json& s) { return s["scheduled_date"] >= "2026-03-01" && s["scheduled_date"] <= "2026-03-03"; },
       [](const Json& s) {
         return Row{s["scheduled_date"], s["status"].is_null() ? Json("") : s["status"], s["scheduled_duration"]};
       }},
      {"planned from 2026-03-01", false,
       [] {
         // Gives s5 and s6. s7 is planned as well but lies before the day asked for, and the other
         // sessions from that day on have another status or none.
         Rows out;
         for (const PlannedReview& p : test_store().get_planned_reviews("2026-03-01"))
           out.push_back({p.topic_id, p.scheduled_date});
         return out;
       },
       [](const Json& s) { return s["status"] == "scheduled" && s["scheduled_date"] >= "2026-03-01"; },
       [](const Json& s) {
         return Row{s["topic_id"], s["scheduled_date"]};
       }},
  };
  const Json records = sessions_in_added_order();
  for (const Case& c : cases) {
    Rows expected;
    for (const Json& s : records)
      if (c.keep(s)) expected.push_back(c.columns(s));
    // Two empty lists would be equal and prove nothing, so a case whose filter matches no record
    // fails here.
    ASSERT_FALSE(expected.empty()) << c.read;
    const Rows got = c.narrow();
    if (c.ordered)
      EXPECT_EQ(got, expected) << c.read;
    else
      EXPECT_EQ(sorted(got), sorted(expected)) << c.read;
  }
}

TEST_F(HistoryTest, CountsOfTheStatusDayIndex) {
  // Completed in all, and those whose completion begins with the day's ten bytes (one of them
  // cut inside a character).
  for (const auto& [day, on_day] : {std::pair{"2026-03-01", 1}, {"2026-03-0\xc3", 1}, {"2026-02-27", 0}}) {
    // s1 counts for 2026-03-01, and s2 for the day that ends in the lone byte c3. s3 was scheduled
    // on 2026-02-27 but its completion is just "2026-02", so that day has none. The total stays 4
    // whatever day is asked, and s9 is not in it.
    const CompletedTotals totals = test_store().get_completed_totals(day);
    EXPECT_EQ(totals.completed, 4) << day;
    EXPECT_EQ(totals.completed_on_day, on_day) << day;
  }
  // Open: planned, without a status or of another status; a missed, skipped or later day is not.
  EXPECT_EQ(test_store().get_open_days_before("2026-03-04"),
            (std::unordered_set<std::string>{"2026-02-20", "2026-03-01", "2026-03-02"}));
  // 2026-03-03 is false although s9 has a completion time on it, because its status is skipped.
  for (const auto& [day, completed] : {std::pair{"2026-03-01", true}, {"2026-03-02", false}, {"2026-03-03", false}})
    EXPECT_EQ(test_store().has_completed_on(day), completed) << day;
}

TEST_F(HistoryTest, ADaysSessionsTiedInTimeAndNameKeepTheTablesOrder) {
  // s5 planned, s8 missed, s11 of another status: in the status-day index they lie otherwise.
  std::vector<std::string> ids;
  // These three have no time and the same topic name, so nothing but the table's order is left to
  // decide between them.
  for (const Json& s : test_store().get_sessions_for_date("2026-03-02")) ids.push_back(s["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"s5", "s8", "s11"}));
}

TEST_F(HistoryTest, TopicMemoryIsTheRecordsCutToTheirMemoryColumns) {
  // Topics of equal priority and name come in the order they were added, which is neither the
  // order of their ids nor of their other columns.
  for (const auto& [id, subject] : {std::pair{"t5", "A"}, {"t4", "Z"}, {"t0", "M"}}) {
    // Copying t3 gives each new topic its priority 2 and name "Chess", so four topics tie. They
    // are added as t5, t4, t0 with the subjects A, Z, M, so sorting the ties by id or by subject
    // would give another order.
    Json t = test_store().get_topic("t3");
    t["id"] = id;
    t["subject"] = subject;
    test_store().add_topic(t);
  }
  // The two answers are compared position by position below, so the narrow read must also keep the
  // order of the full one.
  const Json full = test_store().get_all_topics(), narrow = test_store().get_topic_memory();
  ASSERT_EQ(narrow.size(), full.size());
  const std::vector<std::string> keys = {"id",          "subject",   "ease_factor", "interval",
                                         "repetitions", "stability", "difficulty",  "last_review_date"};
  for (std::size_t i = 0; i < full.size(); ++i) {
    // The comparison of keys alone would pass with an extra column in the narrow record, so the
    // number of keys is checked too.
    EXPECT_EQ(narrow[i].size(), keys.size());
    for (const std::string& key : keys) EXPECT_EQ(narrow[i][key], full[i][key]) << key << " of " << full[i]["id"];
  }
}

}  // namespace
}  // namespace quillet::database

// The committed-session rule: the C++ predicates and the SQL that removes automatic sessions
// agree over every (status, reason) pair, on a real file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "support/test_support.h"

namespace quillet::database {
namespace {

using quillet::testing::DataTest;
using quillet::testing::test_store;

// One reschedule reason and the answers expected for it. In the table below user_placed implies
// committed but not the reverse: "skipped" and "missed" are committed without being placed by the
// user. The reason is a Json value so that it can also be null.
struct ReasonCase {
  Json reason;
  bool committed, user_placed;
};

// The match is exact: another case, a trailing blank or a stray quote makes a reason uncommitted,
// like null and the empty string.
const std::vector<ReasonCase> REASONS = {
    {nullptr, false, false},   {"auto", false, false},     {"", false, false},         {"manual", true, true},
    {"extra", true, true},     {"skipped", true, false},   {"missed", true, false},    {"Manual", false, false},
    {"manual ", false, false}, {"whatever", false, false}, {"skipped'", false, false},
};

TEST(SessionRules, PredicatesOverReasons) {
  for (const ReasonCase& c : REASONS) {
    SCOPED_TRACE(c.reason.dump());
    EXPECT_EQ(committed_reason(c.reason), c.committed);
    EXPECT_EQ(placed_by_user(c.reason), c.user_placed);
    // The predicates are also called with plain text, and must answer as they do for the Json
    // value.
    if (c.reason.is_string()) {
      const std::string& text = c.reason.get_ref<const std::string&>();
      EXPECT_EQ(committed_reason(text), c.committed);
      EXPECT_EQ(placed_by_user(text), c.user_placed);
    }
  }
  // A value that is not text is answered with false and not with an exception, even a list that
  // contains "manual".
  EXPECT_FALSE(committed_reason(Json(5)));
  EXPECT_FALSE(placed_by_user(Json::array({"manual"})));
}

TEST_F(DataTest, SqlRemovesExactlyTheSessionsThePredicateCallsAutomatic) {
  // "Scheduled" with a capital is a near miss: the SQL comparison must be as strict about case as
  // the C++ one.
  const std::vector<std::string> statuses = {"scheduled", "completed", "missed", "skipped", "Scheduled"};
  std::set<std::string> expected_left;
  int n = 0;
  for (const std::string& status : statuses) {
    for (const ReasonCase& c : REASONS) {
      // The number is the status index times 11 plus the reason index, so the remainder finds the
      // reason again. For example, s14 is "completed" with reason 14 % 11 = 3, which is "manual".
      const std::string id = "s" + std::to_string(n++);
      test_store().add_session({{"id", id},
                                {"topic_id", "t"},
                                {"topic_name", "T"},
                                {"subject", "Math"},
                                {"scheduled_date", "2025-03-01"},
                                {"scheduled_time", nullptr},
                                {"scheduled_duration", 25},
                                {"status", status},
                                {"is_rescheduled", 0},
                                {"original_date", "2025-03-01"},
                                {"reschedule_reason", c.reason},
                                {"created_at", "2025-01-01T10:00:00"}});
      // Null is the delicate reason for the SQL side, where NULL NOT IN (...) is null and not
      // true, so a plain condition would keep the row. Seven of the eleven reasons are
      // uncommitted, so one matching status means 7 of the 55 rows go and 48 stay.
      const bool automatic = status == STATUS_SCHEDULED && !committed_reason(c.reason);
      if (!automatic) expected_left.insert(id);
    }
  }
  // The date given is earlier than the 2025-03-01 of the sessions, so no row is spared by its date
  // and only status and reason decide.
  const std::int64_t removed = test_store().delete_auto_scheduled_sessions("2025-01-01");
  std::set<std::string> left;
  for (const Json& s : test_store().get_all_sessions()) {
    left.insert(s["id"].get<std::string>());
    // What comes back is what went in: the predicate saw the stored value.
    const std::size_t i = std::stoul(s["id"].get<std::string>().substr(1)) % REASONS.size();
    EXPECT_EQ(s["reschedule_reason"], REASONS[i].reason);
  }
  EXPECT_EQ(left, expected_left);
  EXPECT_EQ(removed, static_cast<std::int64_t>(statuses.size() * REASONS.size() - expected_left.size()));
}

// A rebuild leaves its automatic sessions in place only where deleting them and adding the new
// ones would store the same: each case changes one thing that makes the rows differ.
TEST_F(DataTest, AutomaticSessionsAreTheNewOnesOnlyWhenEveryValueAndTheOrderAgree) {
  // Builds a planned session that varies only in id and date. The date serves as both the
  // scheduled and the original one, and the time is left unset.
  const auto planned = [](const std::string& id, const std::string& date) {
    return NewSession{id, "t", "T", "Math", date, std::nullopt, 25, "scheduled", false, date, "auto", "x"};
  };
  // The later date is stored first, so the order of storage differs from the order by date and a
  // comparison that sorted by date would not match the plan.
  const std::vector<NewSession> plan = {planned("a", "2025-03-02"), planned("b", "2025-03-01")};
  // Id and creation time may differ, because a rebuild would give new ones anyway. The two cases
  // with bytes keep the same characters but change the storage class: SQLite does not convert a
  // BLOB to the column's type, so the stored value is no longer the same.
  const struct Case {
    const char* what;
    const char* change;  // SQL run after the plan is stored; "" for none
    bool same;
  } cases[] = {
      {"as stored", "", true},
      {"another id and creation time", "UPDATE sessions SET id = id || '2', created_at = 'y'", true},
      {"a topic renamed since", "UPDATE sessions SET topic_name = 'U' WHERE id = 'b'", false},
      {"a time set", "UPDATE sessions SET scheduled_time = '18:00' WHERE id = 'a'", false},
      {"a note written", "UPDATE sessions SET notes = 'n' WHERE id = 'a'", false},
      {"a duration stored as bytes", "UPDATE sessions SET scheduled_duration = CAST('25' AS BLOB) WHERE id = 'a'",
       false},
      {"a date stored as bytes", "UPDATE sessions SET original_date = CAST('2025-03-02' AS BLOB) WHERE id = 'a'",
       false},
      {"rescheduled", "UPDATE sessions SET is_rescheduled = 1 WHERE id = 'b'", false},
      {"one more automatic session",
       "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, status, original_date, "
       "reschedule_reason, created_at) VALUES ('c', 't', 'T', 'Math', '2025-03-05', 'scheduled', '2025-03-05', "
       "'auto', 'x')",
       false},
      {"another session stored after them",
       "INSERT INTO sessions (id, topic_id, topic_name, subject, scheduled_date, status, original_date, "
       "reschedule_reason, created_at) VALUES ('c', 't', 'T', 'Math', '2024-01-05', 'completed', '2024-01-05', "
       "'auto', 'x')",
       false},
      {"one of them gone", "DELETE FROM sessions WHERE id = 'b'", false},
  };
  for (const Case& c : cases) {
    test_store().clear_all_data();
    // A completed session from before the date, stored ahead of the plan. It must not disturb the
    // answer, whereas a completed one stored after the plan does, because new rows would then land
    // behind it.
    test_store().add_session({{"id", "before"},
                              {"topic_id", "t"},
                              {"topic_name", "T"},
                              {"subject", "Math"},
                              {"scheduled_date", "2025-02-01"},
                              {"scheduled_time", nullptr},
                              {"scheduled_duration", 25},
                              {"status", "completed"},
                              {"is_rescheduled", 0},
                              {"original_date", "2025-02-01"},
                              {"reschedule_reason", "auto"},
                              {"created_at", "x"}});
    test_store().add_sessions(plan);
    // The empty text starts with its terminating zero, so the "as stored" case skips the change.
    if (*c.change) {
      sqlite3* other = nullptr;  // another program's connection, without the program's rules
      ASSERT_EQ(sqlite3_open(test_store().file().c_str(), &other), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(other, c.change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
      sqlite3_close(other);
    }
    // The date is inclusive: session b lies on 2025-03-01 itself and has to count for the
    // unchanged plan to match.
    EXPECT_EQ(test_store().auto_scheduled_sessions_are("2025-03-01", plan), c.same) << c.what;
  }
  // In the other order, the rows are not the ones the plan would store last.
  EXPECT_FALSE(test_store().auto_scheduled_sessions_are("2025-03-01", {plan[1], plan[0]}));
}

}  // namespace
}  // namespace quillet::database

// The committed-session rule: the C++ predicates and the SQL that removes automatic sessions
// agree over every (status, reason) pair, on a real file.
#include <gtest/gtest.h>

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

struct ReasonCase {
  Json reason;
  bool committed, user_placed;
};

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
    if (c.reason.is_string()) {
      const std::string& text = c.reason.get_ref<const std::string&>();
      EXPECT_EQ(committed_reason(text), c.committed);
      EXPECT_EQ(placed_by_user(text), c.user_placed);
    }
  }
  EXPECT_FALSE(committed_reason(Json(5)));
  EXPECT_FALSE(placed_by_user(Json::array({"manual"})));
}

TEST_F(DataTest, SqlRemovesExactlyTheSessionsThePredicateCallsAutomatic) {
  const std::vector<std::string> statuses = {"scheduled", "completed", "missed", "skipped", "Scheduled"};
  std::set<std::string> expected_left;
  int n = 0;
  for (const std::string& status : statuses) {
    for (const ReasonCase& c : REASONS) {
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
      const bool automatic = status == STATUS_SCHEDULED && !committed_reason(c.reason);
      if (!automatic) expected_left.insert(id);
    }
  }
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

}  // namespace
}  // namespace quillet::database

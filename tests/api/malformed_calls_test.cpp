// Every operation, called with arguments of every odd shape, either answers or fails as a
// logged, passed-on failure: nothing crashes the process or escapes as something else.
#include <gtest/gtest.h>

#include <random>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "support/test_support.h"

namespace quillet::api {
namespace {

using quillet::testing::test_store;

using quillet::testing::DataTest;

// Draws one value from the fixed samples and the given ids together, all equally likely. The
// samples include wrong types, an impossible date, numbers held in text, and records whose fields
// are missing or of the wrong kind.
Json odd_value(std::mt19937& rng, const std::vector<std::string>& ids) {
  static const Json samples[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      7,
      2.5,
      -1e300,
      1e300,
      "",
      " ",
      "x",
      "2026-03-02",
      "2026-02-30",
      "0",
      "12",
      "nan",
      "\u00e9\U0001F600",
      Json::array(),
      Json::array({1, "a"}),
      Json::object(),
      Json{{"name", "N"}},
      Json{{"name", 3}, {"subject", Json::array()}},
      Json{{"name", "T"}, {"subject", "S"}, {"priority", "2"}, {"session_duration", "x"}},
      Json{{"name", "E"}, {"exam_date", "2026-03-09"}, {"topic_ids", "[\"a\"]"}},
      Json{{"name", "D"}, {"start_date", "2026-03-04"}, {"date_type", "off"}, {"max_priority", 2.7}},
      Json{{"start_date", "2026-03-04"}, {"scope", "topic"}, {"topic_id", nullptr}},
      Json{{"auto_start", "false"}, {"daily_goal_minutes", "abc"}},
      Json{{"id", nullptr}},
      Json{{"id", "x"}, {"name", "R"}, {"subject", "S"}, {"created_at", "t"}},
  };
  // The upper bound of the distribution is inclusive, hence the -1. With 30 samples and one id the
  // draw runs from 0 to 30, and 30 stands for ids[0].
  std::uniform_int_distribution<std::size_t> pick(0, std::size(samples) + ids.size() - 1);
  std::size_t i = pick(rng);
  return i < std::size(samples) ? samples[i] : Json(ids[i - std::size(samples)]);
}

TEST_F(DataTest, NoArgumentShapeCrashesAnyOperation) {
  ScopedFixedClock clock("2026-03-02");
  API api{test_store()};
  Json topic = api.call("add_topic", Json::array({{{"name", "Seed"}, {"subject", "Math"}}}));
  // Ids that exist are mixed in so that some calls get past the lookup of a record and work on
  // stored data.
  std::vector<std::string> ids = {topic["topic"]["id"].get<std::string>()};
  for (const Json& s : test_store().get_all_sessions()) ids.push_back(s["id"].get<std::string>());

  std::mt19937 rng(1234);
  int calls = 0, failures = 0;
  for (const std::string& name : api.operation_names()) {
    if (name == "close_window") continue;
    for (int round = 0; round < 60; ++round) {
      Json args = Json::array();
      // Zero to four arguments, so operations are also called with too few or too many.
      const int count = static_cast<int>(rng() % 5);
      for (int k = 0; k < count; ++k) args.push_back(odd_value(rng, ids));
      // The count is taken just before the call. A call that answers must leave it unchanged, and
      // one that throws must raise it by at least one.
      const int before = dir_.error_records();
      ++calls;
      // Only std::exception is caught. Anything else thrown leaves the loop and fails the test.
      try {
        Json result = api.call(name, args);
        EXPECT_EQ(dir_.error_records(), before) << name << " " << args.dump();
        EXPECT_FALSE(result.is_discarded()) << name;
      } catch (const std::exception&) {
        ++failures;
        EXPECT_GE(dir_.error_records(), before + 1) << name << " " << args.dump();
      }
    }
  }
  // If every call threw and was logged, all the checks above would still pass, so at least one has
  // to succeed.
  EXPECT_GT(calls - failures, 0);  // some calls were well-formed enough to run
  // The data stays readable after all of it.
  EXPECT_NO_THROW(api.call("get_topics"));
  EXPECT_NO_THROW(api.call("get_sessions"));
  EXPECT_NO_THROW(api.call("get_exams"));
  EXPECT_NO_THROW(api.call("recalculate_schedule"));
}

}  // namespace
}  // namespace quillet::api

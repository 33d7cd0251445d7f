// The exam list: days until each exam, whether it is past, and readiness; the light list without them.
#include "api/plan_fixture.h"

namespace quillet::api::testing {
namespace {

TEST_F(PlanTest, ExamViewCountsDaysAndComputesReadinessForComingExams) {
  // Stability 10, last reviewed 10 days ago: recall 20 days later is about 0.825.
  std::string t =
      add_topic("Linked", 3, "Math",
                {{"stability", 10.0}, {"difficulty", 5.0}, {"repetitions", 2}, {"last_review_date", day(-10)}});
  const std::tuple<const char*, const char*, Json> exams[] = {
      {"Unreadable", "soon", Json::array({t})},  {"Yesterday", "", Json::array({t})},
      {"Today", "", Json::array({t})},           {"InTen", "", Json::array({t})},
      {"NoTopics", "", Json::array({"t-gone"})},
  };
  const std::map<std::string, std::string> dates = {
      {"Yesterday", day(-1)}, {"Today", day(0)}, {"InTen", day(10)}, {"NoTopics", day(3)}, {"Unreadable", "soon"}};
  for (const auto& [name, subject, links] : exams)
    quillet::testing::test_store().add_exam({{"id", name},
                                             {"name", name},
                                             {"subject", subject},
                                             {"exam_date", dates.at(name)},
                                             {"importance", 2},
                                             {"topic_ids", links},
                                             {"notes", ""},
                                             {"created_at", "x"}});
  Json view = api_.call("get_exams");
  ASSERT_EQ(view.size(), 5u);
  std::map<std::string, Json> by_name;
  for (const Json& e : view) by_name[e["name"]] = e;
  // Added keys come last, in this order.
  std::vector<std::string> keys;
  for (auto it = view[0].begin(); it != view[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"days_until", "is_past", "readiness"}));
  EXPECT_TRUE(view[0]["topic_ids"].is_array());
  // The light read is the same list without the added keys.
  const Json light = api_.call("get_exam_dates");
  ASSERT_EQ(light.size(), view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    Json stored = view[i];
    for (const char* key : {"days_until", "is_past", "readiness"}) stored.erase(key);
    EXPECT_EQ(light[i], stored) << i;
  }

  const std::tuple<const char*, Json, bool, Json> expected[] = {
      {"Yesterday", -1, true, nullptr},
      {"Today", 0, false, Json(90)},
      {"NoTopics", 3, false, nullptr},
      {"Unreadable", nullptr, false, nullptr},
  };
  for (const auto& [name, days, past, readiness] : expected) {
    EXPECT_EQ(by_name[name]["days_until"], days) << name;
    EXPECT_EQ(by_name[name]["is_past"], past) << name;
    EXPECT_EQ(by_name[name]["readiness"], readiness) << name;
  }
  EXPECT_EQ(by_name["InTen"]["readiness"], 83);
  EXPECT_EQ(by_name["InTen"]["days_until"], 10);
  // A review planned before the exam counts as a Good review and raises readiness.
  add_session(t, day(5));
  for (const Json& e : api_.call("get_exams"))
    if (e["name"] == "InTen") {
      EXPECT_GT(e["readiness"].get<int>(), 83);
    }
}

}  // namespace
}  // namespace quillet::api::testing

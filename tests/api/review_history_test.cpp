// The completed reviews in the order they were done: by the whole completion text, equal texts
// in the table's order, whatever order the rows are stored or indexed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "backend/api/review_history.h"
#include "backend/memory/memory.h"
#include "common/dates.h"
#include "study_fixture.h"

namespace quillet::api::testing {
namespace {

using quillet::testing::test_store;

using ReviewHistoryTest = StudyTest;

TEST_F(ReviewHistoryTest, ReviewsComeInCompletionTextOrderTiesByRow) {
  // One topic per row, so that each review tells its row. The times after the day differ in
  // length, in form and in byte order against the order the rows are added and the order of
  // their planned days; some are equal.
  struct Row {
    int planned, done;
    const char* rest;
    int rating;
  };
  const Row rows[] = {
      {-3, -5, "T18:00:00", 8},   {-9, -5, "T08:00:00", 4}, {-1, -5, "T18:00:00", 2}, {-4, -5, "", 10},
      {-2, -5, "T08:00:00.5", 6}, {-8, -7, "T18:00:00", 9}, {-6, -5, " late", 3},     {-7, -5, "T18:00:00", 1},
      {-5, -7, "T07:59:59", 7},   {-2, -5, "\xc3\xa9", 5},
  };
  struct Expected {
    std::string completed;
    std::size_t row;
    std::string topic;
    int grade;
  };
  std::vector<Expected> expected;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    // Topic ids fall as rows are added: the index holds equal completion texts by topic.
    const std::string topic = quillet::testing::store_topic("t" + std::to_string(100 - i));
    const std::string id = "s" + std::to_string(10 + i);  // ids in the order added
    test_store().add_session(quillet::testing::session_record(id, topic, day(r.planned), "auto", "completed"));
    const std::string completed = day(r.done) + r.rest;
    test_store().update_session(id, {{"completed_date", completed}, {"rating", r.rating}});
    expected.push_back({completed, i, topic, memory::grade_from_rating(r.rating)});
  }
  std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
    return a.completed != b.completed ? a.completed < b.completed : a.row < b.row;
  });

  const std::vector<memory::Review> reviews = completed_review_history(test_store());
  ASSERT_EQ(reviews.size(), expected.size());
  std::map<std::uint32_t, std::string> topic_of;  // numbers stand for distinct topics
  for (std::size_t i = 0; i < reviews.size(); ++i) {
    const auto [it, added] = topic_of.try_emplace(reviews[i].topic, expected[i].topic);
    EXPECT_TRUE(added) << "review " << i << " shares its topic number";
    EXPECT_EQ(reviews[i].day, parse_date(expected[i].completed.substr(0, 10))->time_since_epoch().count()) << i;
    EXPECT_EQ(reviews[i].grade, expected[i].grade) << expected[i].completed << " of row " << expected[i].row;
  }
}

}  // namespace
}  // namespace quillet::api::testing

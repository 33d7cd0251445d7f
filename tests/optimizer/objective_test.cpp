// The pieces of the optimizer's objective: beta, utilities, the day penalty and item loads.
#include <gtest/gtest.h>

#include "backend/memory/memory.h"
#include "backend/optimizer/optimizer.h"

namespace quillet::optimizer {
namespace {

// A fixed date keeps the results independent of the clock; the tests express other dates as
// offsets from it.
const Date kToday = *parse_date("2026-03-02");
Date day(int n) { return add_days(kToday, n); }

// The memory fields and last review date stay unset, so the item counts as never reviewed.
// Priority 3 and 25 minutes both have weight 1, which leaves the raw utility visible.
Item new_topic(std::int64_t priority = 3, std::int64_t duration = 25) {
  Item item;
  item.id = "t";
  item.priority = priority;
  item.duration = duration;
  return item;
}

double utility_on(const Item& item, int n, double beta = 4.0, double calib = 1.0) {
  // Passing a single candidate day gives one entry, and at(0) throws if the list comes back empty.
  return day_utilities(item, {day(n)}, kToday, beta, calib).at(0).second;
}

TEST(DeriveBeta, AtListedRetentions) {
  // The result is limited to 0.1 to 8, so retentions of 0.95 and 0.99 give the same beta, as do
  // 0.5 and 0.7.
  const std::pair<double, double> cases[] = {{0.7, 0.1},      {0.75, 0.19345}, {0.8, 1.00611},
                                             {0.85, 2.24095}, {0.9, 4.32230},  {0.93, 6.43399},
                                             {0.95, 8.0},     {0.99, 8.0},     {0.5, 0.1}};
  for (auto [r, beta] : cases) EXPECT_NEAR(derive_beta(r), beta, 5e-6) << r;
}

TEST(DayUtilities, NeverReviewedTopicLosesValueWithDelay) {
  // The value starts at 2 and loses 0.12 per day of delay: 1.88 after 1 day and 0.32 after 14.
  // Priority 1 multiplies by 1.6 and 50 minutes by 25 / 50, giving 1.504.
  EXPECT_NEAR(utility_on(new_topic(), 1), 1.88, 1e-12);
  EXPECT_NEAR(utility_on(new_topic(), 14), 0.32, 1e-12);
  EXPECT_NEAR(utility_on(new_topic(1, 50), 1), 1.504, 1e-12);
  // Priority weights, unknown priorities weigh 1.0; short sessions count as 5 minutes, 0 as 25.
  EXPECT_NEAR(utility_on(new_topic(5), 1), 1.88 * 0.65, 1e-12);
  EXPECT_NEAR(utility_on(new_topic(9), 1), 1.88, 1e-12);
  EXPECT_NEAR(utility_on(new_topic(3, 0), 1), 1.88, 1e-12);
  EXPECT_NEAR(utility_on(new_topic(3, 2), 1), 1.88 * 5, 1e-12);
  // A stability without a last review date is still a first review.
  Item half = new_topic();
  half.d_mem = 5.0;
  half.s_mem = 10.0;
  EXPECT_NEAR(utility_on(half, 1), 1.88, 1e-12);
}

TEST(DayUtilities, ReviewedTopicAtTargetRecall) {
  Item item = new_topic();
  item.d_mem = 5.0;
  item.s_mem = 10.0;
  // A review 9 days ago puts day 1 at 10 days elapsed, equal to the stability, so recall is 0.9.
  // The utility is gain minus beta times the forgotten share: 0.99340 - 4.32230 * 0.1 = 0.56117.
  item.last_d = day(-9);
  EXPECT_NEAR(utility_on(item, 1, derive_beta(0.9)), 0.56117, 5e-6);
  // The calibration factor scales the recall: at k = 2 the same day sees recall above 0.9.
  double calibrated = utility_on(item, 1, derive_beta(0.9, 5.0, 10.0, 2.0), 2.0);
  memory::Gain g = memory::review_gain(5.0, 10.0, 10.0, 2.0);
  EXPECT_NEAR(calibrated, g.gain - derive_beta(0.9, 5.0, 10.0, 2.0) * (1.0 - g.recall), 1e-12);
  // A day before the last review counts as no time elapsed: nothing to gain.
  EXPECT_EQ(utility_on(item, -12), 0.0);
}

TEST(DayUtilities, ExamTerm) {
  Item item = new_topic();
  Item exam = item;
  exam.exam_d = day(6);
  exam.exam_imp = 2;
  // Five days lie between the review and the exam. A first review is assumed to leave stability
  // 3.7145, so the term is 2.5 * 2 / 3 * 0.87180 = 1.45299.
  EXPECT_NEAR(utility_on(exam, 1) - utility_on(item, 1), 1.45299, 5e-6);
  exam.exam_imp = 0;  // counts as 2
  EXPECT_NEAR(utility_on(exam, 1) - utility_on(item, 1), 1.45299, 5e-6);
  exam.exam_imp = 3;
  EXPECT_NEAR(utility_on(exam, 1) - utility_on(item, 1), 2.5 * memory::retrievability(5, 3.7145), 1e-12);
  // Only days before the exam get the term.
  EXPECT_EQ(utility_on(exam, 6), utility_on(item, 6));
  EXPECT_EQ(utility_on(exam, 9), utility_on(item, 9));

  Item reviewed = new_topic();
  reviewed.d_mem = 5.0;
  reviewed.s_mem = 10.0;
  reviewed.last_d = day(-9);
  Item reviewed_exam = reviewed;
  reviewed_exam.exam_d = day(6);
  memory::Outcome o = memory::expected_outcome(5.0, 10.0, 10.0);
  // For a reviewed topic the stability carried to the exam is the average of the recalled and
  // forgotten outcomes, weighted by recall on the review day.
  double expected_s = o.recall * o.stability_if_recalled + (1 - o.recall) * o.stability_if_forgotten;
  EXPECT_NEAR(utility_on(reviewed_exam, 1) - utility_on(reviewed, 1),
              2.5 * 2.0 / 3.0 * memory::retrievability(5, expected_s), 1e-12);
}

TEST(DayUtilities, StickinessIsAddedUnweighted) {
  Item item = new_topic(1, 50);
  item.prev_day = day(3);
  Utilities u = day_utilities(item, {day(2), day(3), day(4)}, kToday, 4.0, 1.0);
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[1].first, day(3));
  // The 0.45 bonus for keeping the previous day comes after the priority and duration factors.
  // Scaled with them it would shrink to 0.36 here.
  EXPECT_NEAR(u[1].second, (2.0 - 0.36) * 1.6 * 0.5 + 0.45, 1e-12);
  EXPECT_NEAR(u[0].second, (2.0 - 0.24) * 1.6 * 0.5, 1e-12);
}

DayState state(double mins, double cload, std::int64_t count, std::map<std::string, std::int64_t> subj) {
  return DayState{mins, cload, count, std::move(subj)};
}

TEST(Penalty, Table) {
  struct Case {
    DayState day;
    double goal, expected;
  };
  // The last row separates the terms: 0.9 for minutes equal to the goal, 1.5 for a cognitive load
  // of twice the goal, and 0.6 for four items of one subject, which fits 0.1 per pair.
  const Case cases[] = {
      {state(150, 150, 3, {{"math", 2}, {"art", 1}}), 120, 1.7875},
      {state(0, 0, 0, {}), 120, 0.0},
      {state(60, 60, 2, {{"a", 1}, {"b", 1}}), 120, 0.9 * 0.25},
      {state(120, 240, 4, {{"a", 4}}), 120, 0.9 + 1.5 + 0.6},
  };
  for (const Case& c : cases) EXPECT_NEAR(_penalty(c.day, c.goal), c.expected, 1e-12) << c.day.mins;
}

TEST(Marginal, AddedItemAgainstTheDay) {
  Item item = new_topic();
  item.subject = "math";
  item.d_mem = 5.0;
  struct Case {
    DayState day;
    double expected;
  };
  // From an empty day the cost is 0.9 * (25 / 120)^2 = 0.0390625. The same item costs more on a
  // fuller day because the minutes term is quadratic, and a second item of the same subject adds
  // 0.1.
  const Case cases[] = {
      {state(0, 0, 0, {}), 0.0390625},
      {state(25, 25, 1, {{"art", 1}}), 0.1171875},
      {state(25, 25, 1, {{"math", 1}}), 0.2171875},
  };
  for (const Case& c : cases) {
    // The copy shows that _marginal leaves the day untouched. Its result must also equal the
    // penalty difference found by really applying the item, so the shortcut and the full
    // computation cannot drift apart.
    DayState before = c.day;
    EXPECT_NEAR(_marginal(c.day, item, 120), c.expected, 1e-12);
    DayState added = c.day;
    _apply(added, item, +1);
    EXPECT_NEAR(_penalty(added, 120) - _penalty(c.day, 120), c.expected, 1e-12);
    EXPECT_EQ(c.day, before);
  }
}

TEST(Apply, CognitiveLoadAndSubjectCounts) {
  Item hard = new_topic();
  hard.subject = "math";
  hard.d_mem = 8.0;
  Item plain = new_topic();
  plain.subject = "math";
  DayState day;
  _apply(day, hard, +1);
  // Difficulty 8 raises the load of 25 minutes by a factor of 1.3 to 32.5, while an item without a
  // difficulty counts at its plain minutes.
  EXPECT_EQ(day, state(25, 32.5, 1, {{"math", 1}}));
  _apply(day, plain, +1);
  EXPECT_EQ(day, state(50, 57.5, 2, {{"math", 2}}));
  // Removal must undo the additions exactly, or moving items between days would leave residue in
  // the totals.
  _apply(day, hard, -1);
  _apply(day, plain, -1);
  EXPECT_EQ(day, state(0, 0, 0, {}));  // the subject is removed at 0

  // Three minutes count as 5, and an item without a subject is tallied under the empty name.
  Item short_one = new_topic(3, 3);
  _apply(day, short_one, +1);
  EXPECT_EQ(day, state(5, 5, 1, {{"", 1}}));
}

}  // namespace
}  // namespace quillet::optimizer

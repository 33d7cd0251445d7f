// Exam readiness and the study streak.
#include <gtest/gtest.h>

#include "backend/database/database.h"
#include "backend/scheduler/progress.h"
#include "common/dates.h"
#include "common/errors.h"
#include "support/test_support.h"

namespace quillet::scheduler {
namespace {

using quillet::testing::test_store;

namespace db = quillet::database;

constexpr const char* TODAY = "2026-03-02";
// The parse result is dereferenced unchecked, which holds as long as TODAY is a valid date. Month
// ends are crossed correctly: day(-2) is 2026-02-28.
std::string day(int offset) { return format_date(add_days(*parse_date(TODAY), offset)); }

// Stability decides whether the topic has a history: null gives 0 repetitions and no difficulty, a
// number gives 2 repetitions and difficulty 5.0. The last review is set separately, so a topic
// with a stability but no review day can be built too.
Json topic(const std::string& id, const std::string& subject = "Math", Json stability = nullptr,
           Json last_review = nullptr) {
  // Stability is copied, not moved, because the entries for repetitions and difficulty read it as
  // well.
  return {{"id", id},
          {"name", "Topic " + id},
          {"subject", subject},
          {"priority", 3},
          {"ease_factor", 2.5},
          {"interval", 1},
          {"repetitions", stability.is_null() ? 0 : 2},
          {"last_review_date", std::move(last_review)},
          {"stability", stability},
          {"difficulty", stability.is_null() ? Json(nullptr) : Json(5.0)}};
}

// Sessions equal in topic, date and status get the same id. That does no harm in lists passed
// directly; the test that stores such records gives them new ids.
Json session(const std::string& topic_id, const std::string& date, const std::string& status = "scheduled") {
  return {{"id", topic_id + date + status}, {"topic_id", topic_id}, {"scheduled_date", date}, {"status", status}};
}

// Date and links are Json so that tests can pass null, text that is no date, or links written as a
// string. With the defaults the exam has neither links nor a subject.
Json exam(Json date, Json topic_ids = Json::array(), const std::string& subject = "") {
  return {{"id", "e1"},         {"name", "Finals"},
          {"subject", subject}, {"exam_date", std::move(date)},
          {"importance", 2},    {"topic_ids", std::move(topic_ids)}};
}

// One topic with a history (stability 10, last review ten days ago) and one without, in different
// subjects, so that a result shows which of them entered the pool: 83 for the first alone, 0 for
// the second, 41 for both. The clock stays fixed for the whole test, so the tested code and day()
// agree on today.
class ReadinessTest : public quillet::testing::DataTest {
 protected:
  ScopedFixedClock clock_{TODAY};
  Json topics_ = Json::array({topic("reviewed", "Math", 10.0, day(-10)), topic("new", "History")});
};

TEST_F(ReadinessTest, RecallOnTheExamDayOfAReviewedTopic) {
  // S = 10, last review ten days ago, exam in ten days: recall after 20 days is about 0.825.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"reviewed"}), topics_, Json::array()), 83);
  // The factor is read from the settings: k = 2 doubles the effective stability (recall 0.9).
  test_store().update_settings({{"memory_calibration", 2.0}});
  // Twenty days against an effective stability of 2 * 10 = 20 is a ratio of 1, the same as ten
  // days against 10 in the ExamDate test, hence the same 90.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"reviewed"}), topics_, Json::array()), 90);
}

TEST_F(ReadinessTest, NeverReviewedTopicCountsZeroUntilAReviewIsPlanned) {
  // Zero is a real result here: the pool holds a topic, it just has no recall yet. An empty pool
  // gives nullopt instead.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"new"}), topics_, Json::array()), 0);
  // One planned review tomorrow counts as a first Good review (S 3.7145): recall after 9 days.
  Json sessions = Json::array({session("new", day(1))});
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"new"}), topics_, sessions), 80);
  // The mean over a pool: 0.825 and 0.0 give 41.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"reviewed", "new"}), topics_, Json::array()), 41);
}

TEST_F(ReadinessTest, OnlyScheduledReviewsFromTodayUntilTheDayBeforeTheExamCount) {
  // Each entry fails exactly one condition: before today, on the exam day, after it, completed,
  // skipped, or of another topic. If one of these checks were lost, the result would rise above 0.
  const Json ignored =
      Json::array({session("new", day(-1)), session("new", day(10)), session("new", day(12)),
                   session("new", day(2), "completed"), session("new", day(2), "skipped"), session("other", day(2))});
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"new"}), topics_, ignored), 0);
  // A review today counts (recall after 10 days of a first Good review).
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"new"}), topics_, Json::array({session("new", day(0))})), 78);
  // Two planned reviews build on each other and beat one.
  auto one = exam_readiness(test_store(), exam(day(10), {"new"}), topics_, Json::array({session("new", day(5))}));
  // The later session comes first in the list, so this also covers planned reviews that arrive out
  // of date order.
  auto two = exam_readiness(test_store(), exam(day(10), {"new"}), topics_,
                            Json::array({session("new", day(5)), session("new", day(1))}));
  // Stops the test before the line below would dereference an empty optional.
  ASSERT_TRUE(one && two);
  EXPECT_GT(*two, *one);
}

// The order of choice is links, then subject, then every topic. The first case has a subject that
// would match "reviewed", so its nullopt shows that dead links do not fall back to the subject.
TEST_F(ReadinessTest, WhichTopicsAnExamCovers) {
  // Links win; links to topics that are gone leave an empty pool.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"gone"}, "Math"), topics_, Json::array()), std::nullopt);
  // Links stored as JSON text read the same.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), "[\"reviewed\"]"), topics_, Json::array()), 83);
  // Without links, the subject decides, trimmed and lower-cased.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), Json::array(), "  mATH "), topics_, Json::array()), 83);
  // A subject that matches no topic gives no value, not 0 and not the whole pool.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), Json::array(), "Art"), topics_, Json::array()), std::nullopt);
  // Without links and subject, every topic.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10)), topics_, Json::array()), 41);
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10)), Json::array(), Json::array()), std::nullopt);
}

// A past, unreadable or missing date gives no readiness at all, which callers can tell from a
// readiness of 0. Today is the earliest day that still gets a number.
TEST_F(ReadinessTest, ExamDate) {
  EXPECT_EQ(exam_readiness(test_store(), exam(day(-1), {"reviewed"}), topics_, Json::array()), std::nullopt);
  EXPECT_EQ(exam_readiness(test_store(), exam("soon", {"reviewed"}), topics_, Json::array()), std::nullopt);
  EXPECT_EQ(exam_readiness(test_store(), exam(nullptr, {"reviewed"}), topics_, Json::array()), std::nullopt);
  // An exam today is computed: recall after the ten days since the last review.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(0), {"reviewed"}), topics_, Json::array()), 90);
}

TEST_F(ReadinessTest, LoadsTopicsAndSessionsFromStorageWhenNotGiven) {
  // Carries neither stability nor last review, so the topic counts as never reviewed once it is
  // read back.
  Json t = {{"id", "stored"},
            {"name", "Stored"},
            {"subject", "Math"},
            {"priority", 3},
            {"description", ""},
            {"color", "#337EA9"},
            {"ease_factor", 2.5},
            {"interval", 1},
            {"repetitions", 0},
            {"next_review_date", nullptr},
            {"session_duration", nullptr},
            {"created_at", "2026-01-01T10:00:00"}};
  test_store().add_topic(t);
  // Without the last two arguments the topics and sessions come from the store. The later call
  // must see the session added in between, so a result kept from this call would fail there.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"stored"})), 0);
  test_store().add_session({{"id", "s1"},
                            {"topic_id", "stored"},
                            {"topic_name", "Stored"},
                            {"subject", "Math"},
                            {"scheduled_date", day(1)},
                            {"scheduled_time", nullptr},
                            {"scheduled_duration", 25},
                            {"status", "scheduled"},
                            {"is_rescheduled", 0},
                            {"original_date", day(1)},
                            {"reschedule_reason", "auto"},
                            {"created_at", "2026-01-01T10:00:00"}});
  // The same 80 as with records passed in: a first review tomorrow, then nine days until the exam.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"stored"})), 80);
}

TEST_F(ReadinessTest, AnUnreadableReviewDayOrSessionDayCountsAsNoReview) {
  // The stability is valid and just the review day is unreadable. The expected value is not a
  // fixed number but whatever the same topic gives with a null review day.
  Json bad = Json::array({topic("bad", "Math", 10.0, "last week")});
  Json unreviewed = Json::array({topic("bad", "Math", 10.0)});
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"bad"}), bad, Json::array()),
            exam_readiness(test_store(), exam(day(10), {"bad"}), unreviewed, Json::array()));
  // A session day that is no date (an old file's) is passed over, as the planner passes it over,
  // so the exam list keeps working.
  Json sessions = Json::array({session("new", "2026-03-05 morning")});
  // The text begins with a valid day inside the counted window, day(3). Reading just its first ten
  // characters would count the session and raise the result.
  EXPECT_EQ(exam_readiness(test_store(), exam(day(10), {"new"}), topics_, sessions),
            exam_readiness(test_store(), exam(day(10), {"new"}), topics_, Json::array()));
}

// A day counts if it has a completed session and none still scheduled; the count runs back from
// yesterday and stops at the first day that fails. In the row with missed and skipped sessions,
// days -1 and -2 both pass and day -3 is empty, which gives 2.
TEST(StudyStreak, CountsFullyCompletedDaysBackFromYesterday) {
  ScopedFixedClock clock(TODAY);
  struct Case {
    const char* what;
    Json sessions;
    std::int64_t streak;
  };
  auto s = [](int offset, const char* status) { return session("t", day(offset), status); };
  const Case cases[] = {
      {"no sessions", Json::array(), 0},
      {"three full days, none before", {s(-1, "completed"), s(-2, "completed"), s(-3, "completed")}, 3},
      {"a day without sessions ends it", {s(-1, "completed"), s(-3, "completed")}, 1},
      {"yesterday still has a planned session", {s(-1, "completed"), s(-1, "scheduled"), s(-2, "completed")}, 0},
      {"yesterday only missed", {s(-1, "missed"), s(-2, "completed")}, 0},
      {"yesterday only skipped", {s(-1, "skipped"), s(-2, "completed")}, 0},
      {"missed and skipped do not count against a day",
       {s(-1, "completed"), s(-1, "missed"), s(-2, "skipped"), s(-2, "completed")},
       2},
      {"today never counts", {s(0, "completed"), s(0, "completed")}, 0},
      {"today's open session does not break it", {s(0, "scheduled"), s(-1, "completed")}, 1},
      {"sessions without a date are left out",
       {s(-1, "completed"), {{"status", "scheduled"}}, {{"scheduled_date", ""}, {"status", "scheduled"}}},
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(get_study_streak(c.sessions), c.streak) << c.what;
}

// The streak read from the stored sessions agrees with the one counted from the records, also
// for sessions without a status, of another status, or dated in another form.
class StoredStreakTest : public quillet::testing::DataTest {
 protected:
  // The count from records is given no date, while the stored one is passed TODAY. The fixed clock
  // makes both start from the same yesterday.
  ScopedFixedClock clock_{TODAY};
};

// Compares the two ways of counting with each other and names no expected numbers; those are set
// by the table of the StudyStreak test. A change to the rule has to be made in both.
TEST_F(StoredStreakTest, AgreesWithTheRecords) {
  // Status is Json here so that a case can hold null. The "x" is a placeholder that the next line
  // overwrites.
  auto s = [](int offset, Json status) {
    Json r = session("t", day(offset), "x");
    r["status"] = std::move(status);
    return r;
  };
  // The less regular cases aim at places where a query and a loop could differ: null, empty and
  // unknown statuses, and a date such as "2026-02-28x", which as text sorts between two real days.
  // Each record has both a date and a status key, since the storing loop below reads both.
  const Json cases[] = {
      Json::array(),
      {s(-1, "completed"), s(-2, "completed"), s(-3, "completed")},
      {s(-1, "completed"), s(-3, "completed")},
      {s(-1, "completed"), s(-1, "scheduled"), s(-2, "completed")},
      {s(-1, "completed"), s(-1, "missed"), s(-2, "skipped"), s(-2, "completed"), s(-3, "missed")},
      {s(-1, "completed"), s(-2, "completed"), s(-2, nullptr), s(-3, "completed")},
      {s(-1, "completed"), s(-2, "completed"), s(-2, "postponed"), s(-3, "completed")},
      {s(-1, "completed"), s(-2, "completed"), s(-2, "zzz"), s(-2, "")},
      {s(0, "completed"), s(-1, "completed"), s(1, "scheduled")},
      {s(-1, "completed"), {{"scheduled_date", day(-2) + "x"}, {"status", "completed"}}, s(-2, "completed")},
      {s(-1, "completed"), {{"scheduled_date", day(-2) + "x"}, {"status", "scheduled"}}, s(-2, "completed")},
  };
  for (const Json& sessions : cases) {
    // Needed before each case: the ids start again at s1, and sessions left from the case before
    // would change the stored streak.
    test_store().clear_all_data();
    int n = 0;
    for (const Json& r : sessions)
      test_store().add_session({{"id", "s" + std::to_string(++n)},
                                {"topic_id", "t"},
                                {"topic_name", "T"},
                                {"subject", "S"},
                                {"scheduled_date", r["scheduled_date"]},
                                {"scheduled_time", nullptr},
                                {"scheduled_duration", 25},
                                {"status", r["status"]},
                                {"is_rescheduled", 0},
                                {"original_date", r["scheduled_date"]},
                                {"reschedule_reason", "auto"},
                                {"created_at", "2026-01-01T10:00:00"}});
    // The records are printed on failure because these cases have no names.
    EXPECT_EQ(get_study_streak(test_store(), *parse_date(TODAY)), get_study_streak(sessions)) << sessions.dump();
  }
}

}  // namespace
}  // namespace quillet::scheduler

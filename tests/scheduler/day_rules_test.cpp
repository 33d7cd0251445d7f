// Exam links, day availability, day capacity and study restrictions.
#include <gtest/gtest.h>

#include "backend/scheduler/placement.h"
#include "common/errors.h"
#include "planner_fixtures.h"

namespace quillet::scheduler {
namespace {

using namespace quillet::scheduler::testing;

// --- exam links ---------------------------------------------------------------------------

TEST(ExamLinks, TopicIdsComeFromAListOrItsJsonText) {
  // Only a list is accepted, either directly or as JSON text. Text that does not parse, an empty
  // string, null and text holding an object all give an empty list instead of an error, so one bad
  // record cannot stop planning.
  struct Case {
    Json topic_ids;
    Json expected;
  } cases[] = {
      {Json::array({"a", "b"}), Json::array({"a", "b"})},
      {"[\"a\", \"b\"]", Json::array({"a", "b"})},
      {"not json", Json::array()},
      {"", Json::array()},
      {"{\"a\": 1}", Json::array()},
      {nullptr, Json::array()},
  };
  for (const auto& c : cases) {
    Json e = exam_record("2025-02-01", "Math", c.topic_ids);
    EXPECT_EQ(_exam_topic_ids(e), c.expected) << c.topic_ids.dump();
  }
  // A record without the field behaves like one with an empty list.
  EXPECT_EQ(_exam_topic_ids(Json{{"name", "no field"}}), Json::array());
}

// Linked topic ids take precedence: as soon as an exam has any, its subject no longer matters, so
// topic C in Math is not touched by a Math exam linked to A and B. Without readable links the
// subjects are compared with outer spaces trimmed and case ignored, and a blank exam subject
// covers every topic.
TEST(ExamLinks, WhichExamsBearOnATopic) {
  struct Case {
    const char* what;
    PlanExam exam;
    PlanTopic topic;
    bool bears;
  } cases[] = {
      {"linked topic", exam("2025-02-01", "Math", {"A", "B"}), topic("A"), true},
      {"second linked topic", exam("2025-02-01", "Math", {"A", "B"}), topic("B"), true},
      {"same subject, not linked", exam("2025-02-01", "Math", {"A", "B"}), topic("C", "Math"), false},
      {"links as text", exam("2025-02-01", "Art", "[\"C\"]"), topic("C", "Math"), true},
      {"unreadable links fall back to subject", exam("2025-02-01", "Math", "[oops"), topic("C", "Math"), true},
      {"subject differs in case and spaces", exam("2025-02-01", "  MATH "), topic("C", "math"), true},
      {"topic subject padded", exam("2025-02-01", "Math"), topic("C", " math\t"), true},
      {"other subject", exam("2025-02-01", "History"), topic("C", "Math"), false},
      {"empty subject covers all", exam("2025-02-01", "   "), topic("C", "Anything"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(exam_bears_on(c.exam, c.topic), c.bears) << c.what;
}

TEST(ExamLinks, ExamsForTopicKeepListOrder) {
  std::vector<PlanExam> exams = {exam("2025-03-01", "Math"), exam("2025-02-01", "Art"),
                                 exam("2025-01-20", "", Json::array()), exam("2025-01-10", "x", {"T"})};
  auto found = _exams_for_topic(topic("T", "math"), exams);
  ASSERT_EQ(found.size(), 3u);
  // The results point into the caller's vector, so that vector must outlive them and must not grow
  // meanwhile. The Art exam is skipped, the one with an empty subject covers all, and the last
  // matches by its link despite its subject "x".
  EXPECT_EQ(found[0], &exams[0]);
  EXPECT_EQ(found[1], &exams[2]);
  EXPECT_EQ(found[2], &exams[3]);
}

// Only exams strictly after today count, and the earliest of them supplies both date and
// importance. In "today and later" the importance is therefore 1, from the exam on day 9, not the
// 3 of today's. When two share a date, the first in the list decides. Without any such exam the
// date is empty and the importance is 2.
TEST(NearestExam, TodayAndPastExamsAreNeverNearest) {
  PlanTopic t = topic("T");
  struct Case {
    const char* what;
    std::vector<PlanExam> exams;
    std::optional<Date> date;
    std::int64_t importance;
  } cases[] = {
      {"none", {}, std::nullopt, 2},
      {"today only", {exam(ds(0), "Math", Json::array(), 3)}, std::nullopt, 2},
      {"past only", {exam(ds(-3), "Math", Json::array(), 1)}, std::nullopt, 2},
      {"today and later", {exam(ds(0), "Math", Json::array(), 3), exam(ds(9), "Math", Json::array(), 1)}, day(9), 1},
      {"earlier one later in the list",
       {exam(ds(20), "Math", Json::array(), 3), exam(ds(5), "Math", Json::array(), 1)},
       day(5),
       1},
      {"same date: first in list decides",
       {exam(ds(5), "Math", Json::array(), 3), exam(ds(5), "Math", Json::array(), 1)},
       day(5),
       3},
      {"unreadable date skipped", {exam("2025-13-01", "Math", Json::array(), 3), exam(ds(7), "Math")}, day(7), 2},
      {"absent importance is 2", {exam(ds(7), "Math", Json::array(), nullptr)}, day(7), 2},
      {"importance as text", {exam(ds(7), "Math", Json::array(), "3")}, day(7), 3},
      {"other subject ignored", {exam(ds(3), "Art", Json::array(), 3), exam(ds(7), "Math")}, day(7), 2},
  };
  for (const auto& c : cases) {
    NearestExam n = _nearest_exam_info(t, c.exams, TODAY);
    EXPECT_EQ(n.date, c.date) << c.what;
    EXPECT_EQ(n.importance, c.importance) << c.what;
  }
}

TEST(NearestExam, AStoredImportanceThatIsNoWholeNumberCountsAsTheDefault) {
  PlanTopic t = topic("T");
  std::vector<PlanExam> bearing = {exam(ds(5), "Math", Json::array(), "high")};
  // The exam still counts as bearing on the topic; only its importance falls back.
  EXPECT_EQ(_nearest_exam_info(t, bearing, TODAY).importance, 2);
}

// Pressure means more than 0 and at most `within` days away, with the upper end included: 14 of 14
// counts, 15 does not. An exam today or in the past gives none.
TEST(ExamPressure, AtMostWithinDaysAway) {
  PlanTopic t = topic("T");
  struct Case {
    long long offset;
    std::int64_t within;
    bool pressure;
  } cases[] = {{1, 14, true},   {14, 14, true}, {15, 14, false}, {0, 14, false},
               {-1, 14, false}, {5, 4, false},  {5, 5, true}};
  for (const auto& c : cases) {
    std::vector<PlanExam> exams = {exam(ds(c.offset), "Math")};
    EXPECT_EQ(exam_pressure(t, exams, TODAY, c.within), c.pressure) << c.offset << " within " << c.within;
  }
  EXPECT_FALSE(exam_pressure(t, {}, TODAY));
}

// --- availability -------------------------------------------------------------------------

TEST(Availability, CombinationsOfEntries) {
  const std::string d = "2025-01-10";
  struct Case {
    const char* what;
    std::vector<PlanSpecialDate> entries;
    Availability expected;
  } cases[] = {
      {"nothing", {}, {DayKind::open, std::nullopt}},
      {"off then reduced", {special(d, d, "off"), special(d, d, "reduced", 3)}, {DayKind::off, std::nullopt}},
      {"reduced then off", {special(d, d, "reduced", 3), special(d, d, "off")}, {DayKind::off, std::nullopt}},
      {"reduced 3 and 1", {special(d, d, "reduced", 3), special(d, d, "reduced", 1)}, {DayKind::reduced, 1}},
      {"reduced without max_priority", {special(d, d, "reduced", nullptr)}, {DayKind::reduced, 2}},
      {"reduced with times", {special(d, d, "reduced", 4, "09:00", "12:00")}, {DayKind::reduced, 4}},
      {"timed off block", {special(d, d, "off", 2, "09:00", "11:00")}, {DayKind::open, std::nullopt}},
      {"timed block beside reduced",
       {special(d, d, "off", 2, "09:00", "11:00"), special(d, d, "reduced", 1)},
       {DayKind::reduced, 1}},
      {"off with only a start time", {special(d, d, "off", 2, "09:00", nullptr)}, {DayKind::off, std::nullopt}},
      {"off with an empty end time", {special(d, d, "off", 2, "09:00", "")}, {DayKind::off, std::nullopt}},
      {"other type", {special(d, d, "holiday")}, {DayKind::open, std::nullopt}},
      {"range covers the day", {special("2025-01-08", "2025-01-12", "off")}, {DayKind::off, std::nullopt}},
      {"range ends the day before", {special("2025-01-08", "2025-01-09", "off")}, {DayKind::open, std::nullopt}},
      {"range starts the day after", {special("2025-01-11", "2025-01-12", "off")}, {DayKind::open, std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(availability_for_date(parse_date_or_fail(d), c.entries), c.expected) << c.what;
    // The date and text overloads must agree, so each row goes through both.
    EXPECT_EQ(availability_for_date(std::string_view(d), c.entries), c.expected) << c.what << " (text)";
  }
}

TEST(Availability, RangesThatAreNotDatesCompareAsText) {
  // "2025-01-5" is not a date string; as text it sorts after "2025-01-31" but before "2025-02-01".
  std::vector<PlanSpecialDate> entries = {special("2025-01-31", "2025-01-5", "off")};
  // The start day itself is inside the range, although the end would come before it if both were
  // read as calendar days.
  EXPECT_EQ(availability_for_date(parse_date_or_fail("2025-01-31"), entries).kind, DayKind::off);
  EXPECT_EQ(availability_for_date(parse_date_or_fail("2025-02-01"), entries).kind, DayKind::open);
}

// --- capacity -----------------------------------------------------------------------------

TEST(EffectiveCap, ByAvailabilityAndPriority) {
  const std::string d = "2025-01-10";
  struct Case {
    const char* what;
    Json max_setting;
    std::vector<PlanSpecialDate> entries;
    std::int64_t priority;
    DayCap expected;
  } cases[] = {
      {"free day", 6, {}, 3, {6, false}},
      {"reduced, priority 1", 6, {special(d, d, "reduced", 2)}, 1, {3, false}},
      {"reduced, priority 2", 6, {special(d, d, "reduced", 2)}, 2, {3, false}},
      {"reduced, priority 3", 6, {special(d, d, "reduced", 2)}, 3, {0, true}},
      {"reduced with setting 1", 1, {special(d, d, "reduced", 2)}, 1, {1, false}},
      {"reduced with setting 7 rounds down", 7, {special(d, d, "reduced", 5)}, 5, {3, false}},
      {"day off", 6, {special(d, d, "off")}, 1, {0, true}},
      {"setting as text", "4", {}, 3, {4, false}},
      {"setting as real is cut", 6.9, {}, 3, {6, false}},
      {"absent setting", nullptr, {}, 3, {6, false}},
  };
  for (const auto& c : cases) {
    Json settings = Json::object();
    // A null row stands for a missing key, so the key is left out instead of being stored as null.
    if (!c.max_setting.is_null()) settings["max_sessions_per_day"] = c.max_setting;
    PlanSettings s = PlanSettings::from_json(settings);
    EXPECT_EQ(_effective_cap(parse_date_or_fail(d), s, c.entries, c.priority), c.expected) << c.what;
  }
}

// Reading the settings does not fail; the bad value is kept and raises its error when the cap is
// worked out, which is why `from_json` sits outside the try block. The message has to name the
// setting so that the user can find it.
TEST(EffectiveCap, SettingThatIsNotAWholeNumberFails) {
  PlanSettings s = PlanSettings::from_json({{"max_sessions_per_day", "six"}});
  try {
    _effective_cap(day(3), s, {}, 1);
    FAIL() << "expected a failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.kind(), "InvalidValue");
    EXPECT_NE(std::string(e.what()).find("max_sessions_per_day"), std::string::npos) << e.what();
  }
}

// --- restrictions -------------------------------------------------------------------------

TEST(Restrictions, SubjectExactlyAndTopicById) {
  const std::string from = "2025-01-10", to = "2025-01-12";
  // Both topics share a subject, so the topic-scope rows can show that the id alone decides.
  PlanTopic a = topic("A", "Math"), b = topic("B", "Math");
  struct Case {
    const char* what;
    std::vector<PlanRestriction> list;
    const PlanTopic* t;
    std::string day;
    bool restricted;
  } cases[] = {
      {"no restrictions", {}, &a, "2025-01-11", false},
      {"subject matches", {restriction("subject", from, to, "Math", nullptr)}, &a, "2025-01-11", true},
      {"first and last day count", {restriction("subject", from, to, "Math", nullptr)}, &a, to, true},
      {"outside the range", {restriction("subject", from, to, "Math", nullptr)}, &a, "2025-01-13", false},
      {"subject differs in case", {restriction("subject", from, to, "math", nullptr)}, &a, "2025-01-11", false},
      {"subject padded", {restriction("subject", from, to, "Math ", nullptr)}, &a, "2025-01-11", false},
      {"topic scope, that topic", {restriction("topic", from, to, nullptr, "A")}, &a, "2025-01-11", true},
      {"topic scope, other topic", {restriction("topic", from, to, nullptr, "A")}, &b, "2025-01-11", false},
      {"topic scope ignores subject", {restriction("topic", from, to, "Math", "Z")}, &a, "2025-01-11", false},
      {"unknown scope", {restriction("everything", from, to, "Math", "A")}, &a, "2025-01-11", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_is_restricted(parse_date_or_fail(c.day), *c.t, c.t->subject, c.list), c.restricted) << c.what;
    EXPECT_EQ(_is_restricted(std::string_view(c.day), *c.t, c.t->subject, c.list), c.restricted) << c.what;
  }
  // A topic without a subject is not paused by a restriction without one.
  PlanTopic none = topic("N", "");
  std::vector<PlanRestriction> null_subject = {restriction("subject", from, to, nullptr, nullptr)};
  EXPECT_FALSE(_is_restricted(std::string_view("2025-01-11"), none, none.subject, null_subject));
}

// --- whole-number rule in the typed inputs -------------------------------------------------

TEST(PlanInputs, WholeNumbersFromNumbersAndText) {
  // A stored value that is no whole number counts as absent: the default priority.
  struct Case {
    Json priority;
    std::int64_t expected;
  } cases[] = {{2, 2},     {"2", 2},           {" 4 ", 4}, {2.9, 2},
               {-1.5, -1}, {nullptr, 3},       {"two", 3}, {"2.5", 3},
               {"", 3},    {Json::array(), 3}, {1e300, 3}, {Json::parse("18446744073709551615"), 3}};
  for (const auto& c : cases) {
    // Real numbers are cut toward zero, so 2.9 gives 2 and -1.5 gives -1. Text may have outer
    // spaces but must hold a whole number, so " 4 " is read and "2.5" is not. Values too large for
    // a 64-bit signed integer, such as 1e300, fall back to 3 as well.
    PlanTopic t = topic("T", "Math", c.priority);
    // Unlike the daily session setting, an unusable priority is replaced while reading, so no
    // error is left to surface later.
    EXPECT_TRUE(t.priority.ok()) << c.priority.dump();
    EXPECT_EQ(t.priority.get(), c.expected) << c.priority.dump();
  }
}

// The topic's own value comes first, then the setting, then 25. An own value of 0 or 0.0 counts as
// not set: with a setting of 30 the result is 30, and without one it is 25. Text is accepted in
// both places, and 52.7 is cut to 52.
TEST(PlanInputs, SessionDurationOfATopic) {
  struct Case {
    Json own;
    Json setting;  // null: not in the settings
    std::int64_t expected;
  } cases[] = {{nullptr, nullptr, 25}, {0, nullptr, 25},    {0.0, 30, 30},      {40, 30, 40},
               {"45", nullptr, 45},    {nullptr, "50", 50}, {52.7, nullptr, 52}};
  for (const auto& c : cases) {
    Json settings = Json::object();
    if (!c.setting.is_null()) settings["default_session_duration"] = c.setting;
    PlanTopic t = topic("T", "Math", 3, c.own, PlanSettings::from_json(settings));
    EXPECT_EQ(t.duration.get(), c.expected) << c.own.dump() << " / " << c.setting.dump();
  }
}

TEST(PlanInputs, TopicWithoutSubjectOrPriority) {
  PlanTopic t = PlanTopic::from_json({{"id", "x"}, {"name", "X"}}, {});
  EXPECT_EQ(t.subject, "");
  EXPECT_EQ(t.priority.get(), 3);
  EXPECT_EQ(t.duration.get(), 25);
  // The original record travels with the typed fields, so values that have no field of their own
  // stay reachable.
  EXPECT_EQ(t.record["name"], "X");
}

TEST(PlanInputs, ListsAreReadInOrder) {
  Json list = Json::array(
      {special_record("2025-01-02", "2025-01-02", "off"), special_record("2025-01-03", "2025-01-04", "reduced", 1)});
  auto sds = read_special_dates(list);
  ASSERT_EQ(sds.size(), 2u);
  EXPECT_EQ(sds[0].kind, PlanSpecialDate::Kind::off);
  EXPECT_EQ(sds[1].kind, PlanSpecialDate::Kind::reduced);
  EXPECT_EQ(sds[1].range.end, "2025-01-04");
  // Input that is not a list, here null and an object, reads as an empty list instead of failing.
  EXPECT_TRUE(read_exams(nullptr).empty());
  EXPECT_TRUE(read_restrictions(Json::object()).empty());
}

}  // namespace
}  // namespace quillet::scheduler

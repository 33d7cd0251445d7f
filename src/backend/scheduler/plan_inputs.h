#pragma once
// The planner's typed view of the records it reads.
//
// A planner call converts the settings, topics, special dates, study restrictions and exams it
// works on into these structs once, at its start, and then works on them only: the day tests
// and the slot search run thousands of times per rebuild and never look keys up in JSON.
//
// Whole numbers follow the program's rule (a real is cut toward zero, a text must spell a whole
// number). A value that breaks the rule is kept as a `WholeValue` that fails when it is used,
// so only a call that actually needs the value fails, and with the usual message.
//
// Thread safety: plain values; one call builds them and uses them on its own thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/database.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::scheduler {

// A subject as exams match it: surrounding white space trimmed, letters lower-cased.
std::string subject_key(std::string_view subject);

// A stored value read as a whole number. get() answers the number, or fails (kind
// "InvalidValue") when the stored value was not a whole number.
class WholeValue {
 public:
  WholeValue() = default;
  explicit WholeValue(std::int64_t value) : value_(value) {}
  // `fallback` stands in for an absent or null value; `what` names the value in a failure.
  static WholeValue read(const Json& value, std::int64_t fallback, std::string_view what);

  std::int64_t get() const {
    if (!error_.empty()) raise();
    return value_;
  }
  bool ok() const { return error_.empty(); }

 private:
  [[noreturn]] void raise() const;
  std::int64_t value_ = 0;
  std::string error_;  // the failure message when the value is not a whole number
};

// The settings the planner reads.
struct PlanSettings {
  WholeValue max_sessions_per_day{6};
  WholeValue default_session_duration{25};
  WholeValue daily_goal_minutes{120};

  // From the Settings map (get_settings()); absent keys take the defaults above.
  static PlanSettings from_json(const Json& settings);
};

// A range of days, both ends inclusive, as stored. Days are compared with the stored texts;
// when both ends are real dates the comparison runs on parsed dates (the same order).
struct DayRange {
  std::string start, end;
  std::optional<Date> start_day, end_day;

  static DayRange from_json(const Json& record);  // `start_date`, `end_date`
  bool covers(Date day) const;
  bool covers(std::string_view day) const;
};

struct PlanTopic {
  std::string id, name;
  std::string subject;      // "" when absent
  std::string subject_key;  // the subject trimmed and lower-cased, as exams match it
  WholeValue priority;      // 3 when absent
  WholeValue duration;      // the session duration: own `session_duration` when set and not 0, else the setting
  Json record;              // the stored record as read, unchanged (a rebuild reads its own columns only)

  static PlanTopic from_json(const Json& topic, const PlanSettings& settings);
  static PlanTopic from_json(Json&& topic, const PlanSettings& settings);       // takes the record over
  static PlanTopic fields_of(const Json& topic, const PlanSettings& settings);  // the record left null
};

struct PlanSpecialDate {
  enum class Kind { off, timed_block, reduced, other };
  std::string id;
  std::optional<std::string> name;  // absent when the record has no non-empty name
  Kind kind = Kind::other;          // "off" with both times set is a timed block
  DayRange range;
  WholeValue max_priority;  // 2 when absent

  static PlanSpecialDate from_json(const Json& special_date);
};

struct PlanRestriction {
  enum class Scope { subject, topic, other };
  std::string id, name;
  Scope scope = Scope::other;
  std::optional<std::string> subject;   // compared exactly; absent when not a text
  std::optional<std::string> topic_id;  // absent when not a text
  DayRange range;

  static PlanRestriction from_json(const Json& restriction);
};

struct PlanExam {
  std::string id, name;
  std::optional<Date> date;            // absent when `exam_date` is missing or not a date
  WholeValue importance;               // 2 when absent
  std::string subject_key;             // `subject` trimmed and lower-cased
  bool linked = false;                 // the link list is not empty
  std::vector<std::string> topic_ids;  // the linked ids that are texts

  static PlanExam from_json(const Json& exam);
};

// Converters of whole lists, in list order. A value that is not a list gives an empty list.
std::vector<PlanTopic> read_topics(const Json& topics, const PlanSettings& settings);
std::vector<PlanTopic> read_topics(Json&& topics, const PlanSettings& settings);  // takes the records over
// The typed fields only, `record` left null: for a caller that keeps the records itself.
std::vector<PlanTopic> read_topic_fields(const Json& topics, const PlanSettings& settings);
std::vector<PlanSpecialDate> read_special_dates(const Json& special_dates);
std::vector<PlanRestriction> read_restrictions(const Json& restrictions);
std::vector<PlanExam> read_exams(const Json& exams);

// The records a planner call plans from besides topics and sessions, as its caller hands them
// in. Each one left out is read from storage when the call begins, inside its transaction; one
// handed in is used as it is: a caller making several planner calls on one reading, or a test
// of the rules on records it never stores.
struct PlanRecords {
  std::optional<Json> settings{};       // the Settings map (get_settings())
  std::optional<Json> special_dates{};  // the lists, as storage answers them
  std::optional<Json> restrictions{};
  std::optional<Json> exams{};

  // All four, read from storage now.
  static PlanRecords stored(database::Store& store);
};

// Everything one planner call reads besides topics and sessions, converted once.
struct PlanInputs {
  Json settings_record;  // the Settings map as given or loaded
  PlanSettings settings;
  std::vector<PlanSpecialDate> special_dates;
  std::vector<PlanRestriction> restrictions;
  std::vector<PlanExam> exams;
};
// Takes each record that is given and loads each absent one from storage.
PlanInputs load_plan_inputs(database::Store& store, const PlanRecords& records);

}  // namespace quillet::scheduler

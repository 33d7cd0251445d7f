/*
 * Turns stored JSON records into the planner's typed structs, so that later code never looks keys
 * up in JSON. Each from_json converts one record through the field readers, and the read_
 * functions apply those converters to whole lists. Settings come first in load_plan_inputs, while
 * topics are read separately and take PlanSettings as an argument, because a topic without a
 * duration of its own inherits the default. A bad whole number in the settings does not stop the
 * conversion: its message travels inside the WholeValue until get() is called.
 */
#include "backend/scheduler/plan_inputs.h"

#include "backend/database/database.h"
#include "common/convert.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace quillet::scheduler {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Null, numbers and a missing key give no value, while an empty text is kept as a value, so the
// two stay distinguishable.
std::optional<std::string> text_field(const Json& record, std::string_view key) {
  const Json& v = field(record, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// Gives one result per item and skips none, so positions in the result match positions in the JSON
// list.
template <class T, class F>
std::vector<T> read_list(const Json& list, F&& convert) {
  std::vector<T> out;
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const Json& item : list) out.push_back(convert(item));
  return out;
}

}  // namespace

// Only ASCII letters are lowered and other bytes pass unchanged: " Math " gives "math", but an
// accented capital stays as it is. A text of blanks alone gives an empty key.
std::string subject_key(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

WholeValue WholeValue::read(const Json& value, std::int64_t fallback, std::string_view what) {
  WholeValue out;
  try {
    out.value_ = whole_or(value, fallback, what);
  } catch (const Failure& e) {
    out.error_ = e.what();
    // An empty error_ means success, so a failure without a message needs this text; otherwise
    // get() would answer 0 as if it had been stored.
    if (out.error_.empty()) out.error_ = std::string(what) + " is not a whole number";
  }
  return out;
}

void WholeValue::raise() const { fail("InvalidValue", error_); }

PlanSettings PlanSettings::from_json(const Json& settings) {
  PlanSettings s;
  s.max_sessions_per_day = WholeValue::read(field(settings, "max_sessions_per_day"), 6, "max_sessions_per_day");
  s.default_session_duration =
      WholeValue::read(field(settings, "default_session_duration"), 25, "default_session_duration");
  s.daily_goal_minutes = WholeValue::read(field(settings, "daily_goal_minutes"), 120, "daily_goal_minutes");
  return s;
}

DayRange DayRange::from_json(const Json& record) {
  DayRange r;
  r.start = text_or(record, "start_date");
  r.end = text_or(record, "end_date");
  r.start_day = parse_date(r.start);
  r.end_day = parse_date(r.end);
  return r;
}

bool DayRange::covers(Date day) const {
  if (start_day && end_day) return *start_day <= day && day <= *end_day;
  // When either end is no real date the day is compared as text. An end of "2026-12-24T09:00"
  // still covers 2026-12-24, since the shorter text sorts first; the same text as a start leaves
  // that day out.
  return covers(format_date(day));
}

// Byte order equals date order for zero-padded year-month-day texts. An empty start sets no lower
// bound, while an empty end covers no day.
bool DayRange::covers(std::string_view day) const { return start <= day && day <= end; }

namespace {

// Every field but the record itself.
PlanTopic topic_fields(const Json& topic, const PlanSettings& settings) {
  PlanTopic t;
  t.id = text_or(topic, "id");
  t.name = text_or(topic, "name");
  t.subject = text_or(topic, "subject");
  t.subject_key = scheduler::subject_key(t.subject);
  t.priority = WholeValue(stored_whole(field(topic, "priority"), 3));
  const std::int64_t own = stored_whole(field(topic, "session_duration"), 0);
  // The default is copied along with any error it carries, so an unreadable setting fails only for
  // topics that lack their own duration.
  t.duration = own != 0 ? WholeValue(own) : settings.default_session_duration;
  return t;
}

}  // namespace

PlanTopic PlanTopic::from_json(const Json& topic, const PlanSettings& settings) {
  PlanTopic t = topic_fields(topic, settings);
  t.record = topic;
  return t;
}

PlanTopic PlanTopic::fields_of(const Json& topic, const PlanSettings& settings) {
  return topic_fields(topic, settings);
}

PlanTopic PlanTopic::from_json(Json&& topic, const PlanSettings& settings) {
  // The fields must be read before the record is moved away on the next line.
  PlanTopic t = topic_fields(topic, settings);
  t.record = std::move(topic);
  return t;
}

PlanSpecialDate PlanSpecialDate::from_json(const Json& special_date) {
  PlanSpecialDate sd;
  sd.id = text_or(special_date, "id");
  if (has_text(special_date, "name")) sd.name = text_or(special_date, "name");
  std::string type = text_or(special_date, "date_type");
  if (type == "off") {
    // Both times are needed for a timed block; with just one of them set, the entry closes the
    // whole day.
    bool timed = truthy(field(special_date, "start_time")) && truthy(field(special_date, "end_time"));
    sd.kind = timed ? Kind::timed_block : Kind::off;
  } else if (type == "reduced") {
    sd.kind = Kind::reduced;
  }
  sd.range = DayRange::from_json(special_date);
  sd.max_priority = WholeValue(stored_whole(field(special_date, "max_priority"), 2));
  return sd;
}

PlanRestriction PlanRestriction::from_json(const Json& restriction) {
  PlanRestriction r;
  r.id = text_or(restriction, "id");
  r.name = text_or(restriction, "name");
  std::string scope = text_or(restriction, "scope");
  if (scope == "subject")
    r.scope = Scope::subject;
  else if (scope == "topic")
    r.scope = Scope::topic;
  r.subject = text_field(restriction, "subject");
  r.topic_id = text_field(restriction, "topic_id");
  r.range = DayRange::from_json(restriction);
  return r;
}

PlanExam PlanExam::from_json(const Json& exam) {
  PlanExam e;
  e.id = text_or(exam, "id");
  e.name = text_or(exam, "name");
  if (auto date = text_field(exam, "exam_date")) e.date = parse_date(*date);
  e.importance = WholeValue(stored_whole(field(exam, "importance"), 2));
  // The qualifier is required: inside this member function the plain name finds the field, which
  // hides the function.
  e.subject_key = scheduler::subject_key(text_or(exam, "subject"));
  const Json& ids = field(exam, "topic_ids");
  Json list = ids;
  if (ids.is_string()) list = try_parse_json(ids.get_ref<const std::string&>()).value_or(Json::array());
  if (list.is_array() && !list.empty()) {
    // Set from the raw list, before non-text ids are dropped. A list such as [7] therefore counts
    // as linked with no usable id, and does not turn into an exam matched by subject.
    e.linked = true;
    for (const Json& id : list)
      if (id.is_string()) e.topic_ids.push_back(id.get<std::string>());
  }
  return e;
}

std::vector<PlanTopic> read_topics(const Json& topics, const PlanSettings& settings) {
  return read_list<PlanTopic>(topics, [&](const Json& t) { return PlanTopic::from_json(t, settings); });
}

// Each record is moved out of its element, so the caller must not read the array's items
// afterwards.
std::vector<PlanTopic> read_topics(Json&& topics, const PlanSettings& settings) {
  std::vector<PlanTopic> out;
  if (!topics.is_array()) return out;
  out.reserve(topics.size());
  for (Json& t : topics) out.push_back(PlanTopic::from_json(std::move(t), settings));
  return out;
}

// The readiness figures take a topic's memory state and last review from `record`, so topics meant
// for them need read_topics instead.
std::vector<PlanTopic> read_topic_fields(const Json& topics, const PlanSettings& settings) {
  return read_list<PlanTopic>(topics, [&](const Json& t) { return topic_fields(t, settings); });
}

std::vector<PlanSpecialDate> read_special_dates(const Json& special_dates) {
  return read_list<PlanSpecialDate>(special_dates, PlanSpecialDate::from_json);
}

std::vector<PlanRestriction> read_restrictions(const Json& restrictions) {
  return read_list<PlanRestriction>(restrictions, PlanRestriction::from_json);
}

std::vector<PlanExam> read_exams(const Json& exams) { return read_list<PlanExam>(exams, PlanExam::from_json); }

PlanRecords PlanRecords::stored(database::Store& store) {
  return {store.get_settings(), store.get_all_special_dates(), store.get_all_study_restrictions(),
          store.get_all_exams()};
}

// Being set is what counts as given: a list set to JSON null is not loaded from storage but read
// as empty.
PlanInputs load_plan_inputs(database::Store& store, const PlanRecords& records) {
  PlanInputs in;
  in.settings_record = records.settings ? *records.settings : store.get_settings();
  in.settings = PlanSettings::from_json(in.settings_record);
  in.special_dates = read_special_dates(records.special_dates ? *records.special_dates : store.get_all_special_dates());
  in.restrictions =
      read_restrictions(records.restrictions ? *records.restrictions : store.get_all_study_restrictions());
  in.exams = read_exams(records.exams ? *records.exams : store.get_all_exams());
  return in;
}

}  // namespace quillet::scheduler

// Repeating days off, reduced days, timed blocks and pauses: one rule (weekdays between two
// dates, every N weeks) makes all of its entries in one transaction, with one rebuild of the
// plan. Each entry is an ordinary special date or restriction of one day that also carries the
// series' id and its rule, so the pages can show the series as one row and every entry can still
// be changed or removed on its own. A whole series is made, changed or removed at once; a change
// removes its entries and makes those of the new rule under the same series id.
#include <algorithm>
#include <set>
#include <vector>

#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/database/database.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/workouts.h"
#include "common/dates.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "common/uuid.h"

namespace quillet::api {
namespace {

constexpr std::size_t MAX_SERIES_ENTRIES = 400;
constexpr std::int64_t MAX_EVERY_WEEKS = 52;

struct SeriesRule {
  std::vector<int> weekdays;  // 0 Monday ... 6 Sunday, ascending, distinct
  Date start, end;
  std::int64_t every_weeks = 1;

  Json to_json() const {
    return Json{{"weekdays", weekdays},
                {"start_date", format_date(start)},
                {"end_date", format_date(end)},
                {"every_weeks", every_weeks}};
  }
};

// Monday-based week number of a day: 1970-01-01 was a Thursday.
long long week_of(Date d) {
  const long long from_monday = d.time_since_epoch().count() + 3;
  return from_monday >= 0 ? from_monday / 7 : -((-from_monday + 6) / 7);
}

int weekday_of(Date d) { return static_cast<int>(std::chrono::weekday(d).iso_encoding()) - 1; }

// The rule of an input map; a failure ("InvalidValue", "InvalidDate") names what is wrong.
SeriesRule read_rule(const Json& in) {
  SeriesRule rule;
  const Json& weekdays = required(in, "weekdays");
  if (!weekdays.is_array() || weekdays.empty())
    fail("InvalidValue", "weekdays must list at least one day (0 Monday to 6 Sunday)");
  std::set<int> days;
  for (const Json& w : weekdays) days.insert(static_cast<int>(whole_in(w, "a weekday (0 Monday to 6 Sunday)", 0, 6)));
  rule.weekdays.assign(days.begin(), days.end());
  const Date today = quillet::today();
  rule.start = *parse_date(planned_date_text(required(in, "start_date"), "start_date", today));
  rule.end = *parse_date(planned_date_text(required(in, "end_date"), "end_date", today));
  if (rule.end < rule.start) fail("InvalidValue", "the series ends before it starts");
  if (auto it = in.find("every_weeks"); it != in.end() && !it->is_null())
    rule.every_weeks = whole_in(*it, "every_weeks", 1, MAX_EVERY_WEEKS);
  return rule;
}

// The days the rule names, in order; at most MAX_SERIES_ENTRIES, else a failure.
std::vector<Date> days_of(const SeriesRule& rule) {
  std::vector<Date> days;
  const long long first_week = week_of(rule.start);
  for (Date d = rule.start; d <= rule.end; d = add_days(d, 1)) {
    if ((week_of(d) - first_week) % rule.every_weeks != 0) continue;
    if (!std::binary_search(rule.weekdays.begin(), rule.weekdays.end(), weekday_of(d))) continue;
    days.push_back(d);
    if (days.size() > MAX_SERIES_ENTRIES)
      fail("InvalidValue", "a series holds at most " + std::to_string(MAX_SERIES_ENTRIES) + " days; shorten the range");
  }
  if (days.empty()) fail("InvalidValue", "no day of the range falls on the chosen weekdays");
  return days;
}

Json refusal(const std::exception& e) { return Json{{"success", false}, {"error", e.what()}}; }

Json empty_as_null(const Json& v) {
  return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) ? Json() : v;
}

// A series as its add reads it: the rule, its days, and the fields all of its entries share.
struct Series {
  SeriesRule rule;
  std::vector<Date> days;
  Json fields;  // the entry's own fields, in the order the store takes them
};

// Stores one entry per day of the series (add_entry writes one with the given day and id),
// marks each with the series, and rebuilds the plan once, all in the caller's transaction.
template <class AddEntry>
void store_series(database::Store& store, const Series& series, const std::string& series_id, AddEntry add_entry,
                  void (database::Store::*mark)(const std::string&, const Json&)) {
  const Json series_fields = {{"series_id", series_id}, {"series_rule", to_json_text(series.rule.to_json())}};
  for (Date d : series.days) {
    std::string id = new_uuid4();
    Json entry = {{"id", id}};
    entry.update(series.fields);
    entry["start_date"] = format_date(d);
    entry["end_date"] = format_date(d);
    entry["created_at"] = now_timestamp();
    (store.*add_entry)(entry);
    (store.*mark)(id, series_fields);
  }
  scheduler::recalculate_schedule(store);
}

// Days off, reduced days and timed blocks.
struct SpecialDates {
  // The fields of an entry that a change of its series keeps unless the change gives them.
  static Json carried(const Json& entry, const Json&) {
    return only_keys(entry, {"name", "date_type", "max_priority", "start_time", "end_time"});
  }
  static Series read(const Json& in) {
    Series s;
    const Json& name = required(in, "name");
    if (!name.is_string() || name.get_ref<const std::string&>().empty())
      fail("InvalidValue", "the series needs a name");
    Json type = value_or(in, "date_type", "reduced");
    if (type != "off" && type != "reduced") fail("InvalidValue", "date_type must be \"off\" or \"reduced\"");
    std::int64_t max_priority = 2;
    if (auto it = in.find("max_priority"); it != in.end()) max_priority = whole_in(*it, "max_priority", 1, 5);
    s.fields = {{"name", name},
                {"date_type", type},
                {"max_priority", max_priority},
                {"start_time", empty_as_null(value_or(in, "start_time", nullptr))},
                {"end_time", empty_as_null(value_or(in, "end_time", nullptr))}};
    s.rule = read_rule(in);
    s.days = days_of(s.rule);
    return s;
  }
  static Json all(database::Store& store) { return store.get_all_special_dates(); }
  static void remove(database::Store& store, const std::string& id) { store.delete_special_date(id); }
  static void make(database::Store& store, const Series& s, const std::string& series_id) {
    store_series(store, s, series_id, &database::Store::add_special_date, &database::Store::update_special_date);
  }
  // Workouts on days the series now closes move, as after any change of special dates.
  static void finish(database::Store& store, Json& answer) {
    answer["workouts_moved"] = scheduler::fix_workout_conflicts(store).size();
  }
};

// Pauses of a subject or a topic.
struct StudyRestrictions {
  // A change to the other scope starts that scope's fields afresh: a subject's pause does not
  // keep the topic it once paused, nor the other way round.
  static Json carried(const Json& entry, const Json& changes) {
    if (auto it = changes.find("scope"); it != changes.end() && *it != entry.value("scope", Json()))
      return only_keys(entry, {"name", "scope"});
    return only_keys(entry, {"name", "scope", "subject", "topic_id", "topic_name"});
  }
  static Series read(const Json& in) {
    Series s;
    Json scope = value_or(in, "scope", "subject");
    if (scope != "subject" && scope != "topic") fail("InvalidValue", "scope must be \"subject\" or \"topic\"");
    s.fields = {{"name", value_or(in, "name", "")},
                {"scope", scope},
                {"subject", value_or(in, "subject", nullptr)},
                {"topic_id", value_or(in, "topic_id", nullptr)},
                {"topic_name", value_or(in, "topic_name", nullptr)}};
    if (scope == "subject" && !s.fields["subject"].is_string())
      fail("InvalidValue", "a pause of a subject needs the subject");
    if (scope == "topic" && !s.fields["topic_id"].is_string())
      fail("InvalidValue", "a pause of a topic needs the topic_id");
    s.rule = read_rule(in);
    s.days = days_of(s.rule);
    return s;
  }
  static Json all(database::Store& store) { return store.get_all_study_restrictions(); }
  static void remove(database::Store& store, const std::string& id) { store.delete_study_restriction(id); }
  static void make(database::Store& store, const Series& s, const std::string& series_id) {
    store_series(store, s, series_id, &database::Store::add_study_restriction,
                 &database::Store::update_study_restriction);
  }
  static void finish(database::Store&, Json&) {}
};

// The ids of a series' entries, in order of their days, and the first of them; no entries is a
// failure.
struct Entries {
  std::vector<std::string> ids;
  Json first;
};

template <class Kind>
Entries entries_of(database::Store& store, const std::string& series_id) {
  Entries out;
  for (const Json& entry : Kind::all(store)) {
    if (entry.value("series_id", Json()) != series_id) continue;
    if (out.ids.empty()) out.first = entry;
    out.ids.push_back(entry["id"].get<std::string>());
  }
  if (out.ids.empty()) fail("NotFound", "no series has the id " + series_id);
  return out;
}

template <class Kind>
Json add_series(API& api, const Arguments& args) {
  database::Store& store = api.store();
  Series series;
  try {
    series = Kind::read(input_map(args.at(0), "the series"));
  } catch (const Failure& e) {
    return refusal(e);
  }
  database::WriteTransaction tx(store);
  const std::string series_id = new_uuid4();
  Kind::make(store, series, series_id);
  Json answer = {{"success", true}, {"series_id", series_id}, {"created", series.days.size()}};
  Kind::finish(store, answer);
  tx.commit();
  return answer;
}

// Replaces a series by the one its add would make from its current values with the changes laid
// over them: the rule stored with its first entry and that entry's shared fields. Its entries
// are removed and the new rule's made under the same id, with one rebuild; an entry changed or
// removed on its own is made again like the others. A refused change writes nothing.
template <class Kind>
Json update_series(API& api, const Arguments& args) {
  database::Store& store = api.store();
  database::WriteTransaction tx(store);
  std::string series_id;
  Entries old;
  Series series;
  try {
    series_id = required_id_arg(args.at(0), "series id");
    const Json changes = only_keys(input_map(args.at(1), "the changes"),
                                   {"name", "date_type", "max_priority", "start_time", "end_time", "scope", "subject",
                                    "topic_id", "topic_name", "weekdays", "start_date", "end_date", "every_weeks"});
    old = entries_of<Kind>(store, series_id);
    Json in = Json::object();
    if (const Json& rule = old.first.value("series_rule", Json()); rule.is_string())
      if (std::optional<Json> parsed = try_parse_json(rule.get_ref<const std::string&>());
          parsed && parsed->is_object())
        in = only_keys(*parsed, {"weekdays", "start_date", "end_date", "every_weeks"});
    in.update(Kind::carried(old.first, changes));
    in.update(changes);
    series = Kind::read(in);
  } catch (const Failure& e) {
    return refusal(e);
  }
  for (const std::string& id : old.ids) Kind::remove(store, id);
  Kind::make(store, series, series_id);
  Json answer = {
      {"success", true}, {"series_id", series_id}, {"created", series.days.size()}, {"deleted", old.ids.size()}};
  Kind::finish(store, answer);
  tx.commit();
  return answer;
}

// Removes every entry of a series, with one rebuild. An id that names no entry is refused and
// nothing is written.
template <class Kind>
Json delete_series(API& api, const Arguments& args) {
  database::Store& store = api.store();
  database::WriteTransaction tx(store);
  Entries old;
  try {
    old = entries_of<Kind>(store, required_id_arg(args.at(0), "series id"));
  } catch (const Failure& e) {
    return refusal(e);
  }
  for (const std::string& id : old.ids) Kind::remove(store, id);
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"deleted", old.ids.size()}};
}

}  // namespace

void register_series_operations(Registry& registry) {
  registry.add("add_special_date_series", add_series<SpecialDates>);
  registry.add("update_special_date_series", update_series<SpecialDates>);
  registry.add("delete_special_date_series", delete_series<SpecialDates>);
  registry.add("add_study_restriction_series", add_series<StudyRestrictions>);
  registry.add("update_study_restriction_series", update_series<StudyRestrictions>);
  registry.add("delete_study_restriction_series", delete_series<StudyRestrictions>);
}

}  // namespace quillet::api

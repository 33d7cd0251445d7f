// Repeating days off, reduced days, timed blocks and pauses: one rule (weekdays between two
// dates, every N weeks) makes all of its entries in one transaction, with one rebuild of the
// plan. Each entry is an ordinary special date or restriction of one day that also carries the
// series' id and its rule, so the pages can show the series as one row and every entry can still
// be changed or removed on its own.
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

// Stores one entry per day of the series (add_entry writes it and answers its id), marks each
// with the series, and rebuilds the plan once, all in the caller's transaction. Answers the id.
template <class AddEntry>
std::string store_series(database::Store& store, const SeriesRule& rule, const std::vector<Date>& days,
                         AddEntry add_entry, void (database::Store::*mark)(const std::string&, const Json&)) {
  std::string series_id = new_uuid4();
  const Json series_fields = {{"series_id", series_id}, {"series_rule", to_json_text(rule.to_json())}};
  for (Date d : days) (store.*mark)(add_entry(format_date(d)), series_fields);
  scheduler::recalculate_schedule(store);
  return series_id;
}

Json add_special_date_series(API& api, const Arguments& args) {
  database::Store& store = api.store();
  SeriesRule rule;
  std::vector<Date> days;
  Json name, type, start_time, end_time;
  std::int64_t max_priority = 2;
  try {
    const Json& in = input_map(args.at(0), "the series");
    name = required(in, "name");
    if (!name.is_string() || name.get_ref<const std::string&>().empty())
      fail("InvalidValue", "the series needs a name");
    type = value_or(in, "date_type", "reduced");
    if (type != "off" && type != "reduced") fail("InvalidValue", "date_type must be \"off\" or \"reduced\"");
    if (auto it = in.find("max_priority"); it != in.end()) max_priority = whole_in(*it, "max_priority", 1, 5);
    start_time = empty_as_null(value_or(in, "start_time", nullptr));
    end_time = empty_as_null(value_or(in, "end_time", nullptr));
    rule = read_rule(in);
    days = days_of(rule);
  } catch (const Failure& e) {
    return refusal(e);
  }
  database::WriteTransaction tx(store);
  const std::string series_id = store_series(
      store, rule, days,
      [&](const std::string& day) {
        std::string id = new_uuid4();
        store.add_special_date(Json{{"id", id},
                                    {"name", name},
                                    {"start_date", day},
                                    {"end_date", day},
                                    {"date_type", type},
                                    {"max_priority", max_priority},
                                    {"start_time", start_time},
                                    {"end_time", end_time},
                                    {"created_at", now_timestamp()}});
        return id;
      },
      &database::Store::update_special_date);
  const Json moved = scheduler::fix_workout_conflicts(store);
  tx.commit();
  return Json{{"success", true}, {"series_id", series_id}, {"created", days.size()}, {"workouts_moved", moved.size()}};
}

Json add_study_restriction_series(API& api, const Arguments& args) {
  database::Store& store = api.store();
  SeriesRule rule;
  std::vector<Date> days;
  Json name, scope, subject, topic_id, topic_name;
  try {
    const Json& in = input_map(args.at(0), "the series");
    name = value_or(in, "name", "");
    scope = value_or(in, "scope", "subject");
    if (scope != "subject" && scope != "topic") fail("InvalidValue", "scope must be \"subject\" or \"topic\"");
    subject = value_or(in, "subject", nullptr);
    topic_id = value_or(in, "topic_id", nullptr);
    topic_name = value_or(in, "topic_name", nullptr);
    if (scope == "subject" && !subject.is_string()) fail("InvalidValue", "a pause of a subject needs the subject");
    if (scope == "topic" && !topic_id.is_string()) fail("InvalidValue", "a pause of a topic needs the topic_id");
    rule = read_rule(in);
    days = days_of(rule);
  } catch (const Failure& e) {
    return refusal(e);
  }
  database::WriteTransaction tx(store);
  const std::string series_id = store_series(
      store, rule, days,
      [&](const std::string& day) {
        std::string id = new_uuid4();
        store.add_study_restriction(Json{{"id", id},
                                         {"name", name},
                                         {"scope", scope},
                                         {"subject", subject},
                                         {"topic_id", topic_id},
                                         {"topic_name", topic_name},
                                         {"start_date", day},
                                         {"end_date", day},
                                         {"created_at", now_timestamp()}});
        return id;
      },
      &database::Store::update_study_restriction);
  tx.commit();
  return Json{{"success", true}, {"series_id", series_id}, {"created", days.size()}};
}

// Removes every entry of a series, with one rebuild. An id that names no entry is refused and
// nothing is written.
Json delete_series(database::Store& store, const Arguments& args, Json (database::Store::*read_all)(),
                   void (database::Store::*delete_one)(const std::string&)) {
  std::string series_id;
  try {
    series_id = required_id_arg(args.at(0), "series id");
  } catch (const Failure& e) {
    return refusal(e);
  }
  database::WriteTransaction tx(store);
  std::size_t deleted = 0;
  for (const Json& entry : (store.*read_all)()) {
    if (entry.value("series_id", Json()) != series_id) continue;
    (store.*delete_one)(entry["id"].get<std::string>());
    ++deleted;
  }
  if (deleted == 0) return Json{{"success", false}, {"error", "no series has the id " + series_id}};
  scheduler::recalculate_schedule(store);
  tx.commit();
  return Json{{"success", true}, {"deleted", deleted}};
}

}  // namespace

void register_series_operations(Registry& registry) {
  registry.add("add_special_date_series", add_special_date_series);
  registry.add("delete_special_date_series", [](API& api, const Arguments& args) {
    return delete_series(api.store(), args, &database::Store::get_all_special_dates,
                         &database::Store::delete_special_date);
  });
  registry.add("add_study_restriction_series", add_study_restriction_series);
  registry.add("delete_study_restriction_series", [](API& api, const Arguments& args) {
    return delete_series(api.store(), args, &database::Store::get_all_study_restrictions,
                         &database::Store::delete_study_restriction);
  });
}

}  // namespace quillet::api

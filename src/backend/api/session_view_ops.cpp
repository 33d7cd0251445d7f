// The session lists the pages draw: get_topic_sessions, get_sessions, get_today_sessions,
// get_sessions_for_date, get_sessions_in_range, get_session_chips, get_month_chips and
// get_day_sessions.
#include <algorithm>
#include <numeric>

#include "backend/api/input.h"
#include "backend/api/operations.h"
#include "backend/api/session_timer.h"
#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/placement.h"
#include "common/convert.h"
#include "common/json_text.h"

namespace quillet::api {
namespace {

// A session whose topic is gone counts as this priority on a reduced day, so it is dropped.
constexpr std::int64_t MISSING_TOPIC_PRIORITY = 99;

Json get_topic_sessions(API& api, const Arguments& args) {
  database::Store& store = api.store();
  const std::optional<std::string> id = id_arg(args.at(0));
  return id ? store.get_sessions_for_topic(*id) : Json::array();
}

Json get_sessions(API& api, const Arguments&) {
  database::Store& store = api.store();
  Json sessions = store.get_all_sessions();
  return _attach_why(store, sessions, quillet::today());
}

Json get_sessions_for_date(API& api, const Arguments& args) {
  database::Store& store = api.store();
  return store.get_sessions_for_date(text_arg(args.at(0), "date_str"));
}

// A read of the sessions dated from the first argument to the second, both included.
template <typename Answer>
Answer read_range(API& api, const Arguments& args,
                  Answer (database::Store::*read)(const std::string&, const std::string&)) {
  return (api.store().*read)(text_arg(args.at(0), "start_date"), text_arg(args.at(1), "end_date"));
}

Json get_sessions_in_range(API& api, const Arguments& args) {
  return read_range(api, args, &database::Store::get_sessions_in_range);
}
std::string get_sessions_in_range_text(API& api, const Arguments& args) {
  return read_range(api, args, &database::Store::sessions_in_range_text);
}

// The light form of get_sessions_in_range for the calendar's grids: what a chip or a card shows
// and what dragging it needs; the day list reads the whole records of its one day.
Json get_session_chips(API& api, const Arguments& args) {
  return read_range(api, args, &database::Store::get_session_chips);
}
std::string get_session_chips_text(API& api, const Arguments& args) {
  return read_range(api, args, &database::Store::session_chips_text);
}

// What the calendar's month draws: each day's first chips, its count, the range's subjects and
// its topics' colours, for the subject filter when one is set.
std::string get_month_chips_text(API& api, const Arguments& args) {
  const Json subject = optional_text_arg(args.get(3), "subject", false);
  return api.store().month_chips_text(text_arg(args.at(0), "start_date"), text_arg(args.at(1), "end_date"),
                                      whole_in(args.at(2), "per_day", 1, 1000),
                                      subject.is_null() ? std::nullopt : std::optional(subject.get<std::string>()));
}
Json get_month_chips(API& api, const Arguments& args) { return *try_parse_json(get_month_chips_text(api, args)); }

// One day's sessions with their explanations: the calendar's day list, without reading the
// sessions of every other day.
Json get_day_sessions(API& api, const Arguments& args) {
  database::Store& store = api.store();
  Json sessions = store.get_sessions_for_date(text_arg(args.at(0), "date_str"));
  return attach_why(sessions, WhyInputs::load(store, &sessions), quillet::today());
}

}  // namespace

// The sessions of one day: nothing on a day off; on a reduced day only the topics the day still
// allows; open sessions before completed ones, each group the most fragile topic first.
Json day_session_list(database::Store& store, Date today) {
  Json sessions = store.get_sessions_for_date(format_date(today));
  const std::vector<scheduler::PlanSpecialDate> special_dates =
      scheduler::read_special_dates(store.get_all_special_dates());
  const scheduler::Availability day = scheduler::availability_for_date(today, special_dates);
  if (day.kind == scheduler::DayKind::off) return Json::array();

  const WhyInputs in = WhyInputs::load(store, &sessions);  // for the filter, the order and `why`
  auto topic_of = [&](const Json& session) -> const scheduler::PlanTopic* {
    auto it = in.index.find(text_or(session, "topic_id"));
    return it == in.index.end() ? nullptr : it->second;
  };

  if (day.kind == scheduler::DayKind::reduced && day.ceiling) {
    Json kept = Json::array();
    for (Json& s : sessions) {
      const scheduler::PlanTopic* topic = topic_of(s);
      const std::int64_t priority = topic ? topic->priority.get() : MISSING_TOPIC_PRIORITY;
      if (priority <= *day.ceiling) kept.push_back(std::move(s));
    }
    sessions = std::move(kept);
  }

  const double k = memory::calibration_of(in.settings);
  struct Key {
    bool completed;
    double recall;
  };
  std::vector<Key> keys;
  keys.reserve(sessions.size());
  for (const Json& s : sessions) {
    const scheduler::PlanTopic* topic = topic_of(s);
    keys.push_back({field(s, "status") == "completed", topic ? recall_on(topic->record, today, k) : 1.0});
  }
  std::vector<std::size_t> order(sessions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a].completed != keys[b].completed) return !keys[a].completed;
    return keys[a].recall < keys[b].recall;
  });
  Json ordered = Json::array();
  const LocalDateTime now = local_now();
  for (std::size_t i : order) {
    Json& s = ordered.emplace_back(std::move(sessions[i]));
    s["timer"] = timer::to_json(timer::state_of(s, now));
  }
  return attach_why(ordered, in, today);
}

namespace {

Json get_today_sessions(API& api, const Arguments&) { return day_session_list(api.store(), quillet::today()); }

}  // namespace

void register_session_view_operations(Registry& registry) {
  registry.add("get_topic_sessions", get_topic_sessions);
  registry.add("get_sessions", get_sessions);
  registry.add("get_today_sessions", get_today_sessions);
  registry.add("get_sessions_for_date", get_sessions_for_date);
  registry.add("get_sessions_in_range", get_sessions_in_range, get_sessions_in_range_text);
  registry.add("get_session_chips", get_session_chips, get_session_chips_text);
  registry.add("get_month_chips", get_month_chips, get_month_chips_text);
  registry.add("get_day_sessions", get_day_sessions);
}

}  // namespace quillet::api

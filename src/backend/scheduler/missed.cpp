// The local repairs: a skipped session's replacement and the catch-up of missed sessions.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/memory/memory.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/snapshot.h"
#include "common/convert.h"

namespace quillet::scheduler {
namespace {

constexpr int ORPHAN_LOOKBACK = 30;      // days back that a missed session is still caught up
constexpr int CATCH_UP_DAYS = 30;        // today and the 29 days after it
constexpr double CATCH_UP_BUDGET = 1.5;  // times the daily goal

// Count and minutes of the scheduled sessions dated today or later.
DayLoads future_load(const std::vector<PlanSession>& sessions, Date today) {
  const std::string today_text = format_date(today);
  DayLoads loads(today);
  for (const PlanSession& s : sessions)
    if (s.scheduled() && s.date >= today_text && s.day) add_load(loads, *s.day, s.duration);
  return loads;
}

// Predicted recall today; 0.0 without a state or a last review, so never-reviewed topics lead.
double fragility(const PlanTopic* topic, Date today, double k) {
  if (!topic) return 1.0;
  auto state = memory::state_of(topic->record);
  const std::optional<Date> last = stored_date(field(topic->record, "last_review_date"));
  if (!state || !last) return 0.0;
  double elapsed = static_cast<double>(std::max<long long>(0, days_between(*last, today)));
  return memory::retrievability(elapsed, state->stability * k);
}

// The repairs place no session by an exam, so they leave the exams unread.
PlanInputs repair_inputs(database::Store& store, PlanRecords records) {
  records.exams = Json::array();
  return load_plan_inputs(store, records);
}

}  // namespace

std::string reschedule_one(database::Store& store, const Json& topic_record, const std::string& after_date) {
  database::WriteTransaction tx(store);
  PlanInputs in = repair_inputs(store, {});
  const Date today = quillet::today();
  const PlanTopic topic = PlanTopic::from_json(topic_record, in.settings);
  const DayLoads loads = future_load(read_sessions(store, today), today);
  const Date next = add_days(parse_date_or_fail(after_date), 1);
  SlotOptions options;
  options.min_date = next;
  options.interval_len = 1;
  const Date day = _find_slot(next, loads, in.settings, in.special_dates, topic, in.restrictions, today, options);
  store.add_session(_make_session(topic, day, database::REASON_SKIPPED, true, after_date));
  tx.commit();
  return format_date(day);
}

Json process_missed_sessions(database::Store& store, const PlanRecords& records) {
  database::WriteTransaction tx(store);
  PlanInputs in = repair_inputs(store, records);
  const Date today = quillet::today();
  const std::string today_text = format_date(today);

  store.mark_missed_before(today_text);

  // Only the sessions the check looks at, not every session of a year of history: the misses
  // replaced already, then the missed sessions of the look-back.
  const std::string cutoff = format_date(add_days(today, -ORPHAN_LOOKBACK));
  std::set<std::pair<std::string, std::string>> replaced;
  for (auto& day : store.get_replaced_misses()) replaced.insert(std::move(day));

  struct Missed {
    std::string topic_id, date;
  };
  Json missed = Json::array();
  std::vector<Missed> missed_sessions;
  for (database::MissedSession& s : store.get_missed_between(cutoff, today_text)) {
    if (replaced.count({s.topic_id, s.scheduled_date})) continue;
    missed_sessions.push_back(Missed{std::move(s.topic_id), std::move(s.scheduled_date)});
    missed.push_back(std::move(s.record));
  }
  Json result = {{"missed", missed}, {"rescued", Json::array()}};
  if (missed_sessions.empty()) {
    tx.commit();
    return result;
  }

  std::vector<PlanTopic> topics = read_topics(store.get_plan_topics(), in.settings);
  std::unordered_map<std::string, const PlanTopic*> topic_by_id;
  for (const PlanTopic& t : topics) topic_by_id.emplace(t.id, &t);
  const double goal = static_cast<double>(std::max<std::int64_t>(1, in.settings.daily_goal_minutes.get()));
  std::vector<PlanSession> current = read_sessions(store, today);
  std::unordered_set<std::string> busy_today;
  for (const PlanSession& s : current)
    if (s.scheduled() && s.date == today_text) busy_today.insert(s.topic_id);
  const double k = memory::calibration_of(in.settings_record);

  auto topic_of = [&](const Missed& m) -> const PlanTopic* {
    auto it = topic_by_id.find(m.topic_id);
    return it == topic_by_id.end() ? nullptr : it->second;
  };
  std::vector<std::pair<double, const Missed*>> queue;
  queue.reserve(missed_sessions.size());
  for (const Missed& m : missed_sessions) queue.emplace_back(fragility(topic_of(m), today, k), &m);
  std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::unordered_set<std::string> queued_topics;

  DayLoads loads = future_load(current, today);
  for (const auto& [recall, missed_session] : queue) {
    if (!queued_topics.insert(missed_session->topic_id).second) continue;  // one per topic
    const PlanTopic* topic = topic_of(*missed_session);
    if (!topic || busy_today.count(topic->id)) continue;
    const std::int64_t priority = topic->priority.get();
    const std::int64_t duration = topic->duration.get();
    for (int i = 0; i < CATCH_UP_DAYS; ++i) {
      const Date day = add_days(today, i);
      DayCap cap = _effective_cap(day, in.settings, in.special_dates, priority);
      if (cap.blocked || _is_restricted(day, *topic, topic->subject, in.restrictions)) continue;
      DayLoad load = load_of(loads, day);
      if (load.count >= cap.cap || static_cast<double>(saturating_add(load.minutes, duration)) > goal * CATCH_UP_BUDGET)
        continue;
      store.add_session(_make_session(*topic, day, database::REASON_MISSED, true, missed_session->date));
      add_load(loads, day, duration);
      result["rescued"].push_back(
          {{"topic_name", topic->name}, {"from", missed_session->date}, {"to", format_date(day)}});
      break;
    }
  }
  // With nothing marked or caught up, a plan that is current stays as it is: the rebuild would
  // write it again (only with new ids).
  if (!plan_is_current(store, records)) {
    // The rebuild plans from the topics read above (nothing here writes them) and, when no
    // catch-up was stored since, from the sessions read above too.
    PlanReading reading{today, std::move(topics), std::nullopt};
    if (result["rescued"].empty()) reading.sessions = std::move(current);
    recalculate_schedule_from(store, records, std::move(reading));
  }
  tx.commit();
  return result;
}

}  // namespace quillet::scheduler

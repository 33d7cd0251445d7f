/*
 * Turns stored sessions, special dates and settings into figures per day, and sums them up beside
 * the readiness of upcoming exams. workload first gathers the session rows into tallies keyed by
 * date text, then walks the range a day at a time and joins each tally with that day's
 * availability and cap. plan_outlook runs workload for the stretch that starts today, adds up its
 * days and hands the same day list on in its own answer.
 */
#include "backend/api/outlook.h"

#include <map>
#include <string>
#include <vector>

#include "backend/api/study.h"
#include "backend/database/database.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/progress.h"
#include "common/convert.h"

namespace quillet::api {
namespace {

// Any kind other than off and reduced is reported as "open".
const char* kind_name(scheduler::DayKind kind) {
  switch (kind) {
    case scheduler::DayKind::off:
      return "off";
    case scheduler::DayKind::reduced:
      return "reduced";
    default:
      return "open";
  }
}

}  // namespace

Json workload(database::Store& store, const DateRange& range) {
  const Json settings = store.get_settings();
  const scheduler::PlanSettings plan = scheduler::PlanSettings::from_json(settings);
  const std::vector<scheduler::PlanSpecialDate> special = scheduler::read_special_dates(store.get_all_special_dates());
  const std::int64_t goal = plan.daily_goal_minutes.get();

  struct Load {
    std::int64_t minutes = 0, done_minutes = 0, sessions = 0;
  };
  std::map<std::string, Load> loads;
  for (const database::SessionLoad& s : store.get_session_loads(format_date(range.start), format_date(range.end))) {
    // Completed sessions count in the full tally as well as in the done one: a scheduled 30 and a
    // completed 45 give minutes 75, done_minutes 45 and sessions 2.
    if (s.status != "scheduled" && s.status != "completed") continue;
    const std::int64_t minutes = stored_whole(s.scheduled_duration, 0);
    Load& load = loads[s.scheduled_date];
    load.minutes = saturating_add(load.minutes, minutes);
    load.sessions += 1;
    if (s.status == "completed") load.done_minutes = saturating_add(load.done_minutes, minutes);
  }

  Json days = Json::array();
  for (Date day = range.start; day <= range.end; day = add_days(day, 1)) {
    const std::string text = format_date(day);
    // The lookup creates an all-zero Load for a day without sessions, so such a day still appears
    // in the answer. It finds a tally only when the row's date text is spelled as format_date
    // spells the day.
    const Load& load = loads[text];
    const scheduler::Availability a = scheduler::availability_for_date(day, special);
    const scheduler::DayCap cap = scheduler::_effective_cap(day, plan, special, 1);
    Json names = Json::array();
    // Several special dates can cover one day, so the names form a list; a special date without a
    // name adds nothing to it.
    for (const scheduler::PlanSpecialDate& sd : special)
      if (sd.range.covers(day) &&
          (sd.kind == scheduler::PlanSpecialDate::Kind::off || sd.kind == scheduler::PlanSpecialDate::Kind::reduced) &&
          sd.name)
        names.push_back(*sd.name);
    // The goal itself is not over the goal: with a goal of 60, 60 minutes give false and 61 give
    // true.
    days.push_back(Json{{"date", text},
                        {"minutes", load.minutes},
                        {"done_minutes", load.done_minutes},
                        {"sessions", load.sessions},
                        {"kind", kind_name(a.kind)},
                        {"special", std::move(names)},
                        {"cap", cap.cap},
                        {"over_goal", load.minutes > goal}});
  }
  return Json{{"goal_minutes", goal},
              {"max_sessions_per_day", plan.max_sessions_per_day.get()},
              {"default_session_duration", plan.default_session_duration.get()},
              {"days", std::move(days)}};
}

Json plan_outlook(database::Store& store, Date today) {
  // Both ends of the range are included, hence the minus one: today plus 29 days makes 30.
  Json load = workload(store, DateRange{today, add_days(today, OUTLOOK_DAYS - 1)});
  std::int64_t reviews = 0, minutes = 0;
  for (const Json& day : load["days"]) {
    reviews += day["sessions"].get<std::int64_t>();
    minutes = saturating_add(minutes, day["minutes"].get<std::int64_t>());
  }

  // Read once for all exams; readiness counts only the reviews planned from today on.
  const std::vector<scheduler::PlanTopic> topics =
      scheduler::read_topics(store.get_topic_memory(), scheduler::PlanSettings{});
  const scheduler::PlannedReviews planned(store.get_planned_reviews(format_date(today)));
  Json exams = Json::array();
  for (const Json& exam : store.get_all_exams()) {
    const Json& date_value = field(exam, "exam_date");
    const std::optional<Date> date =
        date_value.is_string() ? parse_date(date_value.get_ref<const std::string&>()) : std::nullopt;
    // An exam whose date is missing, not text or unreadable is left out, as is a past one; an exam
    // dated today stays.
    if (!date || *date < today) continue;
    const std::optional<std::int64_t> readiness = scheduler::exam_readiness(store, exam, topics, planned);
    exams.push_back(Json{{"exam_id", field(exam, "id")},
                         {"name", field(exam, "name")},
                         {"exam_date", date_value},
                         {"readiness", readiness ? Json(*readiness) : Json(nullptr)}});
  }
  // The days are moved out of load, so this has to come after the loop that sums them.
  return Json{{"days", std::move(load["days"])},
              {"exams", std::move(exams)},
              {"reviews_30d", reviews},
              {"minutes_30d", minutes}};
}

}  // namespace quillet::api

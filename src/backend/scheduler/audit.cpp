/*
 * Builds the findings in two stages: one pass over the stored sessions reports what a single
 * session shows and fills tallies by day and by topic and day, then the tallies yield the findings
 * that need a whole day. _effective_cap and _is_restricted decide whether a day is closed, and
 * _why_blocked walks the same records again only to word the reason, so a new closing rule has to
 * be added in both places. Dates are compared as text, which relies on their year-first form.
 * Duplicates are dropped before the final sort.
 */
#include "backend/scheduler/audit.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/scheduler/placement.h"
#include "common/convert.h"

namespace quillet::scheduler {
namespace {

// Indexed by c_encoding(), which numbers Sunday as 0, so the order is fixed.
constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by the month number minus one, since chrono counts January as 1.
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The 14 days before each upcoming exam, from today on.
std::unordered_set<std::string> crunch_days(const std::vector<PlanExam>& exams, Date today) {
  std::unordered_set<std::string> days;
  for (const PlanExam& e : exams) {
    if (!e.date) continue;
    // The exam day itself is left out, and a past exam adds nothing because the loop starts at
    // today. For an exam on 20 May, the days are 6 to 19 May when today is 1 May, and 10 to 19 May
    // when today is 10 May.
    for (Date d = std::max(today, add_days(*e.date, -14)); d < *e.date; d = add_days(d, 1)) days.insert(format_date(d));
  }
  return days;
}

// Days in the order first met, each with its count and minutes.
struct DayTally {
  std::string day;
  std::int64_t count = 0, minutes = 0;
};

// The sessions of one topic on one day: for each, whether the user placed it.
struct PairTally {
  std::string topic_id, day;
  std::vector<bool> user_placed;
};

}  // namespace

std::string _pretty(Date day) {
  std::chrono::year_month_day ymd(day);
  return std::string(WEEKDAYS[std::chrono::weekday(day).c_encoding()]) + " " +
         std::to_string(static_cast<unsigned>(ymd.day())) + " " + MONTHS[static_cast<unsigned>(ymd.month()) - 1];
}

std::string _pretty(std::string_view day) {
  auto d = parse_date(day);
  return d ? _pretty(*d) : std::string(day);
}

std::string _span(std::string_view first, std::string_view last) {
  if (first == last) return _pretty(first);
  return _pretty(first) + " \u2013 " + _pretty(last);
}

Json _issue(std::string_view kind, std::string_view what, std::string_view why, std::string_view when,
            const std::optional<std::string>& until) {
  Json issue = Json::object();
  issue["kind"] = std::string(kind);
  issue["what"] = std::string(what);
  issue["why"] = std::string(why);
  issue["when"] = std::string(when);
  issue["text"] = std::string(what) + " \u2014 " + std::string(why);
  if (until) {
    issue["until"] = *until;
    // The end date is inclusive, so an until of "2025-03-31" gives a free_from of "2025-04-01".
    if (auto d = parse_date(*until)) issue["free_from"] = format_date(add_days(*d, 1));
  }
  return issue;
}

BlockedReason _why_blocked(std::string_view day, const PlanTopic& topic,
                           const std::vector<PlanSpecialDate>& special_dates,
                           const std::vector<PlanRestriction>& restrictions) {
  // A larger number means a less important topic: a reduced day with a maximum of 2 admits
  // priority 2 and turns away priority 3.
  const std::int64_t p = topic.priority.get();
  std::vector<std::string> reasons;
  std::optional<std::string> until;
  // Keeps the latest end. With entries ending on 3 and 9 May the topic stays closed until 9 May,
  // even if the one ending on 3 May comes later in the list.
  auto raise_until = [&](const std::string& end) {
    if (!until || end > *until) until = end;
  };

  for (const PlanSpecialDate& sd : special_dates) {
    if (!sd.range.covers(day)) continue;
    const std::string entry = sd.name.value_or("an availability entry");
    const std::string span = _span(sd.range.start, sd.range.end);
    if (sd.kind == PlanSpecialDate::Kind::off) {
      reasons.push_back("your day off \u201c" + entry + "\u201d (" + span + ")");
    } else if (sd.kind == PlanSpecialDate::Kind::reduced && sd.max_priority.get() < p) {
      reasons.push_back("\u201c" + entry + "\u201d is a reduced day (" + span + ") that only allows priority " +
                        std::to_string(sd.max_priority.get()) + " or higher, and this topic is priority " +
                        std::to_string(p));
    } else {
      // Skips raise_until as well, so an entry that does not close the day cannot push the end
      // date out.
      continue;
    }
    raise_until(sd.range.end);
  }

  for (const PlanRestriction& r : restrictions) {
    if (!r.range.covers(day)) continue;
    const std::string span = _span(r.range.start, r.range.end);
    if (r.scope == PlanRestriction::Scope::subject && r.subject && *r.subject == topic.subject) {
      reasons.push_back("your restriction \u201c" + r.name + "\u201d pauses all " + *r.subject + " (" + span + ")");
    } else if (r.scope == PlanRestriction::Scope::topic && r.topic_id && *r.topic_id == topic.id) {
      reasons.push_back("your restriction \u201c" + r.name + "\u201d pauses this topic (" + span + ")");
    } else {
      continue;
    }
    raise_until(r.range.end);
  }

  BlockedReason out;
  for (std::size_t i = 0; i < reasons.size(); ++i) out.reason += (i ? " and " : "") + reasons[i];
  // Callers put the reason into a sentence, so it must not be empty; until stays unset in this
  // case.
  if (reasons.empty()) out.reason = "that day is not available";
  out.until = until;
  return out;
}

Json audit_schedule(database::Store& store, const PlanRecords& records) {
  const PlanInputs in = load_plan_inputs(store, records);
  const std::vector<PlanTopic> topic_list = read_topics(store.get_all_topics(), in.settings);
  // The map points into topic_list, which therefore must not change or go away while the map is in
  // use.
  std::unordered_map<std::string, const PlanTopic*> topics;
  for (const PlanTopic& t : topic_list) topics.emplace(t.id, &t);

  const Date today = quillet::today();
  const std::string today_text = format_date(today);
  // At least 1, so that a stored goal of zero or less does not flag every day with two sessions.
  const std::int64_t goal = std::max<std::int64_t>(1, in.settings.daily_goal_minutes.get());
  const std::int64_t max_cap = in.settings.max_sessions_per_day.get();
  const std::unordered_set<std::string> crunch = crunch_days(in.exams, today);

  Json issues = Json::array();
  std::vector<DayTally> days;
  // Maps a date to its position in days; the vector keeps the order in which days were met, which
  // the hash map would lose. pair_index does the same for pairs.
  std::unordered_map<std::string, std::size_t> day_index;
  std::vector<PairTally> pairs;
  std::map<std::pair<std::string, std::string>, std::size_t> pair_index;

  for (const Json& s : store.get_all_sessions()) {
    if (text_or(s, "status") != database::STATUS_SCHEDULED) continue;
    const std::string date = text_or(s, "scheduled_date");
    if (!(date > today_text)) continue;
    const std::string reason = text_or(s, "reschedule_reason");
    const bool user_placed = database::placed_by_user(reason);
    const std::string topic_id = text_or(s, "topic_id");

    // days.size() is the position the new entry takes when it is pushed on the next line, so the
    // two steps belong together.
    auto [d, new_day] = day_index.try_emplace(date, days.size());
    if (new_day) days.push_back({date});
    days[d->second].count += 1;
    days[d->second].minutes = saturating_add(days[d->second].minutes, stored_whole(field(s, "scheduled_duration"), 25));
    auto [p, new_pair] = pair_index.try_emplace({topic_id, date}, pairs.size());
    if (new_pair) pairs.push_back({topic_id, date, {}});
    pairs[p->second].user_placed.push_back(user_placed);

    // Must stay below the tallies: a session the user placed still adds to the day's load and to
    // the pair, but skips the checks of single sessions.
    if (user_placed) continue;
    const std::string pretty = _pretty(date);
    const std::string topic_name = text_or(s, "topic_name");
    auto t = topics.find(topic_id);
    if (t == topics.end()) {
      issues.push_back(_issue("orphan", "A session for \u201c" + topic_name + "\u201d is left on " + pretty,
                              "Its topic no longer exists \u2014 it was deleted after this session was planned. "
                              "Refreshing removes it.",
                              date));
      // Without the topic there is no priority or subject to test the day against.
      continue;
    }
    const PlanTopic& topic = *t->second;
    if (_effective_cap(std::string_view(date), in.settings, in.special_dates, topic.priority.get()).blocked ||
        _is_restricted(std::string_view(date), topic, topic.subject, in.restrictions)) {
      BlockedReason why = _why_blocked(date, topic, in.special_dates, in.restrictions);
      issues.push_back(_issue("blocked", topic_name + " can't be studied on " + pretty,
                              "It is scheduled for " + pretty + ", but " + why.reason + ".", date, why.until));
    }
  }

  for (const PairTally& pair : pairs) {
    const auto& placed = pair.user_placed;
    // At least one of the repeats must have been placed by the planner: two user-placed sessions
    // pass, while one of each kind is reported.
    if (placed.size() < 2 || std::all_of(placed.begin(), placed.end(), [](bool u) { return u; })) continue;
    auto t = topics.find(pair.topic_id);
    const std::string name = t == topics.end() ? "topic" : t->second->name;
    issues.push_back(_issue("duplicate",
                            name + " appears " + std::to_string(placed.size()) + " times on " + _pretty(pair.day),
                            "Repeating one topic within a single day teaches you almost nothing the first pass did "
                            "not: the memory has had no time to fade in between.",
                            pair.day));
  }

  for (const DayTally& day : days) {
    // Priority 1 passes any reduced day whose ceiling is 1 or more, so the cap found is the day's
    // own and not that of a less important topic.
    DayCap cap = _effective_cap(std::string_view(day.day), in.settings, in.special_dates, 1);
    // A closed day would give a cap of 0 and report every session twice over, so it is measured
    // against the normal limit instead.
    const std::int64_t limit = cap.blocked ? max_cap : cap.cap;
    if (day.count <= limit) continue;
    std::string why = "Your limit is " + std::to_string(limit) + " a day";
    // With a maximum of 5 a reduced day allows 2, so the note appears; with a maximum of 1 it
    // still allows 1 and there is nothing to explain.
    if (limit < max_cap) why += " (halved because that is a reduced day)";
    why += ". Raise it in Settings \u2192 Study, or move something.";
    issues.push_back(
        _issue("over_cap", _pretty(day.day) + " holds " + std::to_string(day.count) + " sessions", why, day.day));
  }

  for (const DayTally& day : days) {
    if (crunch.count(day.day)) continue;
    // For a goal of 60, a day of 90 minutes passes and one of 91 is reported. A single long
    // session is exempt, as there is no other session to move away.
    if (static_cast<double>(day.minutes) > static_cast<double>(goal) * 1.5 && day.count > 1) {
      issues.push_back(_issue("over_budget", _pretty(day.day) + " runs to " + std::to_string(day.minutes) + " minutes",
                              "That is well past your " + std::to_string(goal) +
                                  "-minute daily goal. Days this long tend to get abandoned, which costs more than "
                                  "moving a session would.",
                              day.day));
    }
  }

  Json unique = Json::array();
  // Two sessions of one topic on the same blocked day produce the same kind and wording; only the
  // first is kept. The key holds copies of both texts, so moving the issue afterwards is harmless
  // to it.
  std::set<std::pair<std::string, std::string>> seen;
  for (Json& issue : issues)
    if (seen.emplace(issue["kind"].get<std::string>(), issue["what"].get<std::string>()).second)
      unique.push_back(std::move(issue));

  // Stable, so findings that share day and kind stay in the order they were found.
  std::stable_sort(unique.begin(), unique.end(), [](const Json& a, const Json& b) {
    const auto& wa = a["when"].get_ref<const std::string&>();
    const auto& wb = b["when"].get_ref<const std::string&>();
    if (wa != wb) return wa < wb;
    return a["kind"].get_ref<const std::string&>() < b["kind"].get_ref<const std::string&>();
  });
  return unique;
}

}  // namespace quillet::scheduler

// The rebuild of the plan: two reviews ahead for every topic.
//
// Invariants of one rebuild:
//   - `loads` (count and minutes per day) holds every kept session that counts as load plus
//     every session this rebuild stores; the slot search reads it.
//   - `states` (the optimizer's day states, horizon days only) starts from the same kept load
//     and grows only by what the optimizer places; sessions placed by the slot search inside
//     the horizon are not in it.
//   - Committed sessions (pinned, extra, skip-forward, catch-up) are never removed, except a
//     skip-forward or catch-up whose day became blocked or restricted for its topic. An
//     automatic session whose study timer runs or has run is kept as a pinned one is.
//   - Every write happens inside one write transaction begun before the snapshot is read.
//   - A rebuild reads only the day, the stored settings, topics, exams, special dates and
//     restrictions and the sessions' planning columns (PlanSession), and is deterministic on them;
//     the order of the sessions does not matter (their loads are summed, anchors take the
//     earliest day, previous days are sorted). So a full rebuild that deleted nothing but the
//     automatic sessions and stored sessions with the same planning columns in their place left
//     the file reading as it did before: another rebuild of that day writes the same sessions
//     again. Only such a rebuild leaves the plan marker (it is a fixed point of the rebuild).
//   - Placing reads nothing of the file, so the automatic sessions are deleted and the new ones
//     stored after it; a fixed point whose rows the file holds already as the new ones would be
//     stored (Store::auto_scheduled_sessions_are) writes neither.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "backend/database/database.h"
#include "backend/database/session_rules.h"
#include "backend/memory/memory.h"
#include "backend/memory/weights.h"
#include "backend/optimizer/optimizer.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/replan.h"
#include "backend/scheduler/snapshot.h"
#include "backend/version/version.h"
#include "common/convert.h"

namespace quillet::scheduler {
namespace {

struct Candidate {
  const PlanTopic* topic = nullptr;
  const DaySet* used = nullptr;  // Session 1 only
  Date due{};
  std::int64_t ivl = 1;
  double deficit = 0;
  double r_target = 0.9;
  std::optional<double> d_mem, s_mem;
  std::optional<Date> last_d, deadline, exam_d;
  std::int64_t exam_imp = 2;
};

using TopicDays = std::unordered_map<std::string, Date>;

class Rebuild {
 public:
  // REQUIRES: `store` outlives the Rebuild.
  Rebuild(database::Store& store, PlanInputs inputs, Date today)
      : store_(store), in_(std::move(inputs)), today_(today), tomorrow_(add_days(today, 1)), loads_(today) {}

  // `reading`, when given, is what a full rebuild of the day reads (its topics and, when set,
  // its sessions), read by the caller in the same transaction; run() takes it apart.
  bool run(const std::optional<std::string>& only_topic, PlanReading* reading = nullptr);
  // After run(): whether the rebuild was a fixed point (see the invariants above).
  bool changed_nothing() const { return changed_nothing_; }

 private:
  bool blocked_for(const PlanSession& s, const PlanTopic& topic) const;
  void survey(const std::vector<PlanSession>& snapshot, const std::optional<std::string>& only_topic);
  Candidate session_one(const PlanTopic& topic) const;
  Candidate session_two(const Candidate& c1, Date s1, Date* min_day) const;
  void build_horizon();
  Date first_free(Date day, const DaySet* used) const;
  Date earliest_useful(const Candidate& c) const;
  std::vector<Date> eligible_days(const PlanTopic& topic, const std::optional<Date>& deadline,
                                  const std::optional<Date>& min_day, const DaySet* used) const;
  void commit(const PlanTopic& topic, Date day);
  TopicDays place_batch(const std::vector<Candidate>& batch, const TopicDays* min_days, std::size_t ordinal);
  bool replaced_alike(std::int64_t removed);

  database::Store& store_;
  PlanInputs in_;
  Date today_, tomorrow_;
  std::vector<PlanTopic> all_topics_;
  std::unordered_map<std::string, const PlanTopic*> topic_by_id_;
  double base_retention_ = 0.9;
  double k_ = 1.0;
  memory::Weights weights_ = memory::W;  // the memory model's, from the settings

  DayLoads loads_;
  std::map<Date, std::map<std::string, std::int64_t>> subjects_;
  TopicDays anchor_;
  std::unordered_map<std::string, std::vector<Date>> prev_plan_;
  std::unordered_map<std::string, DaySet> used_days_;
  // The automatic sessions the rebuild deletes (by topic, pointing into the snapshot), and
  // whether the survey deleted any other session.
  std::unordered_map<std::string_view, std::vector<const PlanSession*>> removed_auto_;
  std::size_t removed_auto_count_ = 0;
  bool survey_deleted_ = false;
  bool changed_nothing_ = false;

  std::vector<Date> horizon_;
  std::map<Date, std::int64_t> caps_;
  std::vector<database::NewSession> placed_;  // stored together once both reviews are placed
  optimizer::DayStates states_;
  double goal_ = 120;
};

bool Rebuild::blocked_for(const PlanSession& s, const PlanTopic& topic) const {
  return _effective_cap(*s.day, in_.settings, in_.special_dates, topic.priority.get()).blocked ||
         _is_restricted(*s.day, topic, topic.subject, in_.restrictions);
}

void Rebuild::survey(const std::vector<PlanSession>& snapshot, const std::optional<std::string>& only_topic) {
  const std::string today_text = format_date(today_);
  const std::string tomorrow_text = format_date(tomorrow_);
  for (const PlanSession& s : snapshot) {
    if (!s.scheduled()) continue;
    // What delete_auto_scheduled_sessions removes of a full rebuild, in its own terms.
    if (!only_topic && !s.committed() && !s.timed && s.date >= tomorrow_text) {
      removed_auto_[s.topic_id].push_back(&s);
      ++removed_auto_count_;
    }
    auto topic_it = topic_by_id_.find(s.topic_id);
    if (topic_it == topic_by_id_.end()) {
      store_.delete_session(s.id);  // orphan
      survey_deleted_ = true;
      continue;
    }
    if (s.date < today_text) continue;  // past: left to the missed-session check
    if (!s.day) continue;               // not a real day: nothing to weigh or anchor
    const PlanTopic& topic = *topic_it->second;
    bool counts = false, anchors = false;
    // The order of the tests decides: an extra session that is timed still only counts.
    if (s.has_reason(database::REASON_MANUAL)) {  // NOLINT(bugprone-branch-clone): the timed branch comes after extra
      counts = anchors = true;
    } else if (s.has_reason(database::REASON_EXTRA)) {  // NOLINT(bugprone-branch-clone): tested before the next branch
      counts = true;
    } else if (s.timed && !s.committed()) {
      // The student is studying it (or has timed it): it stays on its day whatever
      // the day became, and stands for the topic's next review.
      counts = anchors = true;
    } else if ((s.date == today_text && !s.committed()) || s.has_reason(database::REASON_SKIPPED) ||
               s.has_reason(database::REASON_MISSED)) {
      if (blocked_for(s, topic)) {
        store_.delete_session(s.id);
        survey_deleted_ = true;
        continue;
      }
      counts = anchors = true;
    } else if (only_topic && s.topic_id != *only_topic) {
      counts = true;  // another topic's automatic session stays where it is
    }
    if (counts) {
      add_load(loads_, *s.day, s.duration);
      subjects_[*s.day][s.subject] += 1;
    }
    if (anchors) {
      auto [it, inserted] = anchor_.emplace(s.topic_id, *s.day);
      if (!inserted && *s.day < it->second) it->second = *s.day;
    }
  }
  for (const PlanSession& s : snapshot) {
    if (!s.scheduled() || s.committed() || !s.day || *s.day <= today_ || !topic_by_id_.count(s.topic_id)) continue;
    prev_plan_[s.topic_id].push_back(*s.day);
  }
  for (auto& [id, days] : prev_plan_) std::sort(days.begin(), days.end());
}

Date Rebuild::first_free(Date day, const DaySet* used) const {
  if (!used || used->empty()) return day;
  for (std::size_t step = 0; step < used->size() + 1 && used->count(day); ++step) day = add_days(day, 1);
  return day;
}

Candidate Rebuild::session_one(const PlanTopic& topic) const {
  Candidate c;
  c.topic = &topic;
  auto used = used_days_.find(topic.id);
  c.used = used == used_days_.end() ? nullptr : &used->second;
  std::optional<memory::MemoryState> state = memory::state_of(topic.record);
  const std::int64_t priority = topic.priority.get();
  NearestExam exam = _nearest_exam_info(topic, in_.exams, today_);
  std::optional<std::int64_t> days_to_exam;
  if (exam.date) days_to_exam = days_between(today_, *exam.date);
  c.r_target = memory::desired_retention(base_retention_, priority, days_to_exam, exam.importance);
  c.exam_imp = exam.importance;
  if (state) {
    c.d_mem = state->difficulty;
    c.s_mem = state->stability;
  }
  const std::optional<Date> last_review = stored_date(field(topic.record, "last_review_date"));
  if (!last_review || !state) {
    c.due = tomorrow_;
    c.ivl = 1;
    c.deficit = 1.0;
  } else {
    c.last_d = *last_review;
    const double s_eff = state->stability * k_;
    c.ivl = memory::interval_for_retention(s_eff, c.r_target);
    c.due = add_days(*c.last_d, c.ivl);
    const double elapsed = static_cast<double>(std::max<long long>(0, days_between(*c.last_d, today_)));
    c.deficit = std::max(0.0, c.r_target - memory::retrievability(elapsed, s_eff));
  }
  if (exam.date) {
    c.exam_d = exam.date;
    c.deadline = add_days(*exam.date, -1);
    if (c.due > *c.deadline && *c.deadline >= tomorrow_) c.due = *c.deadline;
  }
  if (c.due < tomorrow_) c.due = tomorrow_;
  c.due = first_free(c.due, c.used);
  return c;
}

Candidate Rebuild::session_two(const Candidate& c1, Date s1, Date* min_day) const {
  Candidate c;
  c.topic = c1.topic;
  c.r_target = c1.r_target;
  c.exam_imp = c1.exam_imp;
  memory::MemoryState next{memory::init_difficulty(3, weights_), memory::init_stability(3, weights_)};
  if (c1.s_mem && c1.last_d) {
    const double elapsed = static_cast<double>(std::max<long long>(0, days_between(*c1.last_d, s1)));
    next = memory::update_memory(c1.d_mem, c1.s_mem, elapsed, 3, k_, weights_);
  }
  c.ivl = memory::interval_for_retention(next.stability * k_, c.r_target);
  Date target = add_days(s1, c.ivl);
  std::optional<Date> deadline = c1.deadline;
  Date minimum = add_days(s1, 1);
  if (c1.deadline && s1 < *c1.deadline) {
    if (target > *c1.deadline) target = *c1.deadline;
  } else if (c1.deadline) {
    const Date after_exam = add_days(*c1.exam_d, 1);
    deadline.reset();
    minimum = std::max(minimum, after_exam);
    if (target <= *c1.exam_d) target = after_exam;
  }
  c.due = std::max(target, minimum);
  c.deficit = c1.deficit * 0.7;
  c.d_mem = next.difficulty;
  c.s_mem = next.stability;
  c.last_d = s1;
  c.deadline = deadline;
  if (deadline) c.exam_d = c1.exam_d;
  *min_day = minimum;
  return c;
}

void Rebuild::build_horizon() {
  goal_ = static_cast<double>(std::max<std::int64_t>(25, in_.settings.daily_goal_minutes.get()));
  for (int i = 1; i <= optimizer::HORIZON_DAYS; ++i) {
    Date d = add_days(today_, i);
    horizon_.push_back(d);
    DayCap cap = _effective_cap(d, in_.settings, in_.special_dates, 1);
    caps_[d] = cap.blocked ? 0 : cap.cap;
    DayLoad load = load_of(loads_, d);
    optimizer::DayState& state = states_[d];
    state.mins = static_cast<double>(load.minutes);
    state.cload = static_cast<double>(load.minutes);
    state.count = load.count;
    auto subj = subjects_.find(d);
    if (subj != subjects_.end()) state.subj = subj->second;
  }
}

Date Rebuild::earliest_useful(const Candidate& c) const {
  Date floor = c.ivl >= 7 ? add_days(c.due, -1) : c.due;
  if (c.deadline && floor > *c.deadline) floor = *c.deadline;
  return floor;
}

std::vector<Date> Rebuild::eligible_days(const PlanTopic& topic, const std::optional<Date>& deadline,
                                         const std::optional<Date>& min_day, const DaySet* used) const {
  std::vector<Date> open, before_deadline;
  const std::int64_t priority = topic.priority.get();
  for (Date d : horizon_) {
    if (min_day && d < *min_day) continue;
    if (used && used->count(d)) continue;
    if (_effective_cap(d, in_.settings, in_.special_dates, priority).blocked) continue;
    if (_is_restricted(d, topic, topic.subject, in_.restrictions)) continue;
    open.push_back(d);
    if (deadline && d <= *deadline) before_deadline.push_back(d);
  }
  return before_deadline.empty() ? open : before_deadline;
}

void Rebuild::commit(const PlanTopic& topic, Date day) {
  add_load(loads_, day, topic.duration.get());
  placed_.push_back(_make_session(topic, day));
}

TopicDays Rebuild::place_batch(const std::vector<Candidate>& batch, const TopicDays* min_days, std::size_t ordinal) {
  TopicDays placed;
  std::vector<optimizer::Item> items;
  std::vector<const Candidate*> item_candidates, far;
  auto min_day_of = [&](const Candidate& c) -> std::optional<Date> {
    if (!min_days) return std::nullopt;
    auto it = min_days->find(c.topic->id);
    return it == min_days->end() ? std::nullopt : std::optional<Date>(it->second);
  };
  const Date horizon_end = horizon_.back();
  for (const Candidate& c : batch) {
    std::optional<Date> minimum = min_day_of(c);
    const Date floor = earliest_useful(c);
    minimum = minimum ? std::max(*minimum, floor) : floor;
    if (c.due <= horizon_end) {
      std::vector<Date> eligible = eligible_days(*c.topic, c.deadline, minimum, c.used);
      if (!eligible.empty()) {
        optimizer::Item& item = items.emplace_back();
        item.id = c.topic->id;
        item.priority = c.topic->priority.get();
        item.subject = c.topic->subject;
        item.d_mem = c.d_mem;
        item.s_mem = c.s_mem;
        item.last_d = c.last_d;
        if (c.deadline) item.exam_d = c.exam_d;
        item.exam_imp = c.exam_imp;
        item.duration = c.topic->duration.get();
        item.eligible = std::move(eligible);
        auto prev = prev_plan_.find(c.topic->id);
        if (prev != prev_plan_.end() && prev->second.size() > ordinal) item.prev_day = prev->second[ordinal];
        item_candidates.push_back(&c);
        continue;
      }
    }
    far.push_back(&c);
  }
  optimizer::Placement chosen =
      optimizer::optimize(items, horizon_, states_, caps_, goal_, base_retention_, k_, today_, weights_);
  std::unordered_map<std::string, bool> optimized;
  for (const auto& [id, day] : chosen) {
    placed[id] = day;
    optimized[id] = true;
    commit(*topic_by_id_.at(id), day);
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!optimized.count(items[i].id)) far.push_back(item_candidates[i]);
  for (const Candidate* c : far) {
    SlotOptions options;
    options.min_date = min_day_of(*c);
    options.interval_len = c->ivl;
    options.hard_deadline = c->deadline;
    options.used_days = c->used;
    Date day =
        _find_slot(c->due, loads_, in_.settings, in_.special_dates, *c->topic, in_.restrictions, today_, options);
    placed[c->topic->id] = day;
    commit(*c->topic, day);
  }
  return placed;
}

bool Rebuild::run(const std::optional<std::string>& only_topic, PlanReading* reading) {
  if (reading) {
    all_topics_ = std::move(reading->topics);
  } else {
    // Replanning one topic needs only the others' ids, subjects and priorities; a full rebuild
    // reads only the planner's columns of each topic.
    Json topic_records = only_topic ? store_.get_topic_summaries() : store_.get_plan_topics();
    if (only_topic) {
      for (Json& t : topic_records)
        if (field(t, "id") == *only_topic) t = store_.get_topic(*only_topic);
    }
    all_topics_ = read_topics(std::move(topic_records), in_.settings);
  }
  for (const PlanTopic& t : all_topics_) topic_by_id_.emplace(t.id, &t);
  std::vector<const PlanTopic*> topics;
  for (const PlanTopic& t : all_topics_)
    if (!only_topic || t.id == *only_topic) topics.push_back(&t);
  if (only_topic && topics.empty()) return false;

  std::optional<double> base = try_real(field(in_.settings_record, "desired_retention"));
  base_retention_ = base && *base != 0.0 && std::isfinite(*base) ? *base : 0.9;
  const std::vector<PlanSession> snapshot =
      reading && reading->sessions ? std::move(*reading->sessions) : read_sessions(store_, today_);

  survey(snapshot, only_topic);
  k_ = memory::calibration_of(in_.settings_record);
  weights_ = memory::weights_of(in_.settings_record);
  for (const PlanSession& s : snapshot)
    if (s.status == database::STATUS_COMPLETED && s.day && *s.day >= today_ && topic_by_id_.count(s.topic_id))
      used_days_[s.topic_id].insert(*s.day);

  std::vector<Candidate> firsts;
  firsts.reserve(topics.size());
  for (const PlanTopic* t : topics) firsts.push_back(session_one(*t));
  std::stable_sort(firsts.begin(), firsts.end(), [](const Candidate& a, const Candidate& b) {
    return a.due != b.due ? a.due < b.due : a.deficit > b.deficit;
  });

  build_horizon();
  placed_.reserve(2 * topics.size());  // two reviews a topic
  std::vector<Candidate> batch;
  for (const Candidate& c : firsts)
    if (!anchor_.count(c.topic->id)) batch.push_back(c);
  TopicDays s1_days = place_batch(batch, nullptr, 0);
  for (const auto& [id, day] : anchor_) s1_days.emplace(id, day);

  std::vector<Candidate> seconds;
  TopicDays min_days;
  seconds.reserve(firsts.size());
  for (const Candidate& c : firsts) {
    Date minimum{};
    seconds.push_back(session_two(c, s1_days.at(c.topic->id), &minimum));
    min_days[c.topic->id] = minimum;
  }
  std::stable_sort(seconds.begin(), seconds.end(), [](const Candidate& a, const Candidate& b) {
    return a.due != b.due ? a.due < b.due : a.deficit > b.deficit;
  });
  place_batch(seconds, &min_days, 1);
  // The automatic sessions are replaced only now: placing reads none of the file. A full
  // rebuild that placed each of them again, as the survey counted them, leaves the rows in
  // place when the file holds them already as the new ones would be stored (the last rows, in
  // this order): the plan reads the same, with the ids and creation times it had.
  const std::string from = format_date(tomorrow_);
  const bool alike = !only_topic && replaced_alike(static_cast<std::int64_t>(removed_auto_count_));
  std::int64_t removed = 0;
  if (alike && store_.auto_scheduled_sessions_are(from, placed_)) {
    removed = static_cast<std::int64_t>(placed_.size());
  } else {
    removed = store_.delete_auto_scheduled_sessions(from, only_topic);
    store_.add_sessions(placed_);
  }
  changed_nothing_ = alike && removed == static_cast<std::int64_t>(removed_auto_count_);
  return true;
}

// Whether the sessions stored match the automatic ones deleted one for one in every planning
// column, with nothing else deleted. Takes the deleted sessions' lists apart.
bool Rebuild::replaced_alike(std::int64_t removed) {
  if (survey_deleted_ || removed < 0 || static_cast<std::size_t>(removed) != removed_auto_count_ ||
      placed_.size() != removed_auto_count_)
    return false;
  for (const database::NewSession& n : placed_) {
    auto it = removed_auto_.find(n.topic_id);
    if (it == removed_auto_.end()) return false;
    std::vector<const PlanSession*>& before = it->second;
    auto same = std::find_if(before.begin(), before.end(), [&](const PlanSession* s) {
      return s->date == n.scheduled_date && s->duration == n.scheduled_duration && s->subject == n.subject &&
             s->status == n.status && s->original_date == n.original_date && s->reason == n.reschedule_reason;
    });
    if (same == before.end()) return false;
    *same = before.back();
    before.pop_back();
  }
  return true;  // as many placed as deleted, each matched a different one
}

// Whether the records a caller handed in are what storage holds now (absent ones are read from
// it), so a rebuild from them is the rebuild of the stored data.
bool as_stored(database::Store& store, const PlanRecords& records) {
  return (!records.settings || *records.settings == store.get_settings()) &&
         (!records.special_dates || *records.special_dates == store.get_all_special_dates()) &&
         (!records.exams || *records.exams == store.get_all_exams()) &&
         (!records.restrictions || *records.restrictions == store.get_all_study_restrictions());
}

// One rebuild in its own write transaction, from `reading` when it is of the rebuild's day.
bool rebuild_in_transaction(database::Store& store, const RebuildRequest& request, PlanReading* reading) {
  database::WriteTransaction tx(store);
  const Date day = today();
  Rebuild rebuild(store, load_plan_inputs(store, request.records), day);
  bool rebuilt = rebuild.run(request.only_topic, reading && reading->day == day ? reading : nullptr);
  if (rebuild.changed_nothing() && as_stored(store, request.records))
    store.mark_plan_rebuilt(format_date(day), version::APP_VERSION);
  tx.commit();
  return rebuilt;
}

}  // namespace

bool recalculate_schedule(database::Store& store, const RebuildRequest& request) {
  return rebuild_in_transaction(store, request, nullptr);
}

void recalculate_schedule_from(database::Store& store, const PlanRecords& records, PlanReading reading) {
  rebuild_in_transaction(store, {.records = records}, &reading);
}

bool plan_is_current(database::Store& store, const PlanRecords& records) {
  database::ReadTransaction tx(store);
  return store.plan_rebuilt_for(format_date(today()), version::APP_VERSION) && as_stored(store, records);
}

}  // namespace quillet::scheduler

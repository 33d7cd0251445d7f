#pragma once
// Rebuilding the study plan, and the two local repairs: a skip's replacement and the catch-up
// of missed sessions.
//
// Each of these runs as one write transaction begun before it reads its snapshot: two
// rebuilds started at once take turns (the second plans from the first one's result), and a
// failure leaves the previous plan in place instead of half a plan.
//
// Thread safety: any thread may call them; they meet other calls only in the database.
#include <optional>
#include <string>

#include "backend/database/database.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/json.h"

namespace quillet::scheduler {

// What a rebuild replans, and from what.
struct RebuildRequest {
  PlanRecords records{};                    // each one left out is read from storage
  std::optional<std::string> only_topic{};  // this topic alone; the other topics' sessions stay
};

// Replaces the automatic future sessions of every topic (or of `only_topic` alone) with
// Session 1 and Session 2 of each topic. Answers false, changing nothing, when `only_topic`
// names no topic.
bool recalculate_schedule(database::Store& store, const RebuildRequest& request = {});

// True when a full rebuild from these records would write the plan the file holds already: a
// full rebuild of today by this build that put every automatic session back as it was left
// it, nothing has changed since (the storage's plan marker), and the records handed in are the
// stored ones. A rebuild plans from the stored data and the day alone, so from the same
// reading it writes the same sessions.
bool plan_is_current(database::Store& store, const PlanRecords& records = {});

// Stores one "skipped" replacement of the topic on a balanced open day after `after_date`
// and answers that day. Nothing else moves.
std::string reschedule_one(database::Store& store, const Json& topic, const std::string& after_date);

// Marks passed scheduled sessions missed, gives each topic with a miss of the last 30 days
// one catch-up, and rebuilds the plan when anything was caught up or considered, unless
// nothing was marked or caught up and the plan is current (plan_is_current).
// Answers {"missed": [sessions considered], "rescued": [{topic_name, from, to}, ...]}.
Json process_missed_sessions(database::Store& store, const PlanRecords& records = {});

}  // namespace quillet::scheduler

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
#include "common/json.h"

namespace quillet::scheduler {

// Replaces the automatic future sessions of every topic (or of `only_topic` alone) with
// Session 1 and Session 2 of each topic. Inputs left out are loaded from storage. Answers
// false, changing nothing, when `only_topic` names no topic.
bool recalculate_schedule(database::Store& store, const std::optional<Json>& settings = std::nullopt,
                          const std::optional<Json>& special_dates = std::nullopt,
                          const std::optional<Json>& exams = std::nullopt,
                          const std::optional<Json>& restrictions = std::nullopt,
                          const std::optional<std::string>& only_topic = std::nullopt);

// True when a full rebuild with these inputs would write the plan the file holds already: a
// full rebuild of today by this build that put every automatic session back as it was left
// it, nothing has changed since (the storage's plan marker), and the inputs handed in are the
// stored ones. A rebuild plans from the stored data and the day alone, so from the same
// reading it writes the same sessions.
bool plan_is_current(database::Store& store, const std::optional<Json>& settings = std::nullopt,
                     const std::optional<Json>& special_dates = std::nullopt);

// Stores one "skipped" replacement of the topic on a balanced open day after `after_date`
// and answers that day. Nothing else moves.
std::string reschedule_one(database::Store& store, const Json& topic, const std::string& after_date,
                           const std::optional<Json>& settings = std::nullopt,
                           const std::optional<Json>& special_dates = std::nullopt,
                           const std::optional<Json>& restrictions = std::nullopt);

// Marks passed scheduled sessions missed, gives each topic with a miss of the last 30 days
// one catch-up, and rebuilds the plan when anything was caught up or considered, unless
// nothing was marked or caught up and the plan is current (plan_is_current).
// Answers {"missed": [sessions considered], "rescued": [{topic_name, from, to}, ...]}.
Json process_missed_sessions(database::Store& store, const std::optional<Json>& settings = std::nullopt,
                             const std::optional<Json>& special_dates = std::nullopt);

}  // namespace quillet::scheduler

/*
 * Writes single planner rows straight into the database behind test_store(), so a test can set up
 * its state without going through the scheduler. The store helpers fill in fixed values for
 * columns a test rarely cares about, then hand the record to the matching add call. test_store()
 * throws when no TempDataDir is alive, so a data fixture has to exist first. workout_date reads a
 * workout's day back once the code under test has run.
 */
#pragma once
// Storing small planner fixtures in the test's own database.
#include <string>

#include "backend/database/database.h"
#include "common/json.h"
#include "support/test_support.h"

namespace quillet::scheduler::testing {

inline void store_topic(const std::string& id, const std::string& name, const std::string& subject = "Math",
                        int priority = 3) {
  Json t = {{"id", id},
            {"name", name},
            {"subject", subject},
            {"priority", priority},
            {"description", ""},
            {"color", "#1D4ED8"},
            {"ease_factor", 2.5},
            {"interval", 1},
            {"repetitions", 0},
            {"next_review_date", nullptr},
            {"session_duration", nullptr},
            {"created_at", "2024-12-01T09:00:00"}};
  quillet::testing::test_store().add_topic(t);
}

// One counter for the whole test program, not set back between tests: ids run s1, s2 and on, so a
// test must not count on a particular session id.
inline int session_counter = 0;

inline void store_session(const std::string& topic_id, const std::string& topic_name, const std::string& date,
                          Json reason = "auto", int duration = 25, const std::string& status = "scheduled") {
  Json s = {{"id", "s" + std::to_string(++session_counter)},
            {"topic_id", topic_id},
            {"topic_name", topic_name},
            {"subject", "Math"},
            {"scheduled_date", date},
            {"scheduled_time", nullptr},
            {"scheduled_duration", duration},
            {"status", status},
            {"is_rescheduled", 0},
            {"original_date", date},
            {"reschedule_reason", std::move(reason)},
            {"created_at", "2024-12-01T09:00:00"}};
  quillet::testing::test_store().add_session(s);
}

inline void store_special_date(const Json& record) {
  // Copied because the caller's record is const; a created_at it already holds is overwritten.
  Json sd = record;
  sd["created_at"] = "2024-12-01T09:00:00";
  quillet::testing::test_store().add_special_date(sd);
}

inline void store_restriction(const Json& record) {
  Json r = record;
  r["created_at"] = "2024-12-01T09:00:00";
  quillet::testing::test_store().add_study_restriction(r);
}

inline void store_exam(const Json& record) {
  Json e = record;
  e["notes"] = "";
  e["created_at"] = "2024-12-01T09:00:00";
  quillet::testing::test_store().add_exam(e);
}

}  // namespace quillet::scheduler::testing

namespace quillet::scheduler::testing {

inline void store_workout(const std::string& id, const std::string& sport_id, Json date,
                          const std::string& status = "planned", const std::string& name = "") {
  // Id "run1" without a name is stored as "Workout run1", and its created_at ends in ".run1", so
  // workouts with different ids never share a timestamp.
  Json w = {{"id", id},
            {"sport_id", sport_id},
            {"name", name.empty() ? "Workout " + id : name},
            {"scheduled_date", std::move(date)},
            {"scheduled_time", nullptr},
            {"duration", 60},
            {"status", status},
            {"notes", ""},
            {"created_at", "2024-12-01T09:00:00." + id}};
  quillet::testing::test_store().add_fitness_workout(w);
}

// An unknown id answers "missing" rather than null, because null is what an undated workout holds.
inline Json workout_date(const std::string& id) {
  for (const Json& w : quillet::testing::test_store().get_all_fitness_workouts())
    if (w["id"] == id) return w["scheduled_date"];
  return "missing";
}

}  // namespace quillet::scheduler::testing

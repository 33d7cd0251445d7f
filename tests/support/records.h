#pragma once
// Complete records with every key the storage inserts need, for storing test fixtures
// directly. Callers change single fields afterwards (`r["scheduled_time"] = "09:00"`).
#include <string>

#include "backend/database/database.h"
#include "common/json.h"
#include "support/test_support.h"

namespace quillet::testing {

inline constexpr const char* FIXTURE_TIMESTAMP = "2026-01-01T10:00:00";

// A never-reviewed topic.
inline Json topic_record(const std::string& id, const std::string& name, const std::string& subject = "Math",
                         int priority = 3) {
  return {{"id", id},
          {"name", name},
          {"subject", subject},
          {"priority", priority},
          {"description", ""},
          {"color", "#337EA9"},
          {"ease_factor", 2.5},
          {"interval", 1},
          {"repetitions", 0},
          {"next_review_date", nullptr},
          {"session_duration", nullptr},
          {"created_at", FIXTURE_TIMESTAMP}};
}

// Stores a never-reviewed topic "t-<name>", then sets the `extra` columns; answers its id.
inline std::string store_topic(const std::string& name, const Json& extra = Json::object(), int priority = 3,
                               const std::string& subject = "Math") {
  Json t = topic_record("t-" + name, name, subject, priority);
  test_store().add_topic(t);
  if (!extra.empty()) test_store().update_topic(t["id"], extra);
  return t["id"];
}

// A 25-minute session of the topic (named by its id) planned for `date`.
inline Json session_record(const std::string& id, const std::string& topic_id, const std::string& date,
                           Json reason = "auto", const std::string& status = "scheduled") {
  const bool moved = reason.is_string() && reason != "auto";
  return {{"id", id},
          {"topic_id", topic_id},
          {"topic_name", topic_id},
          {"subject", "Math"},
          {"scheduled_date", date},
          {"scheduled_time", nullptr},
          {"scheduled_duration", 25},
          {"status", status},
          {"is_rescheduled", moved ? 1 : 0},
          {"original_date", date},
          {"reschedule_reason", std::move(reason)},
          {"created_at", FIXTURE_TIMESTAMP}};
}

// A sport planned by spacing off (use_scheduling 0), shown in the calendar; `changes` replace
// any of its columns.
inline Json sport_record(const std::string& id, const std::string& name, const Json& changes = Json::object()) {
  Json sport = {{"id", id},
                {"name", name},
                {"color", "#7C3AED"},
                {"icon", "R"},
                {"show_in_calendar", 1},
                {"use_scheduling", 0},
                {"ease_factor", 2.5},
                {"interval", 2},
                {"repetitions", 0},
                {"notes", ""},
                {"created_at", FIXTURE_TIMESTAMP}};
  for (const auto& [key, value] : changes.items()) sport[key] = value;
  return sport;
}

}  // namespace quillet::testing

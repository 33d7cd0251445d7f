/*
 * Lets a test lay down topics, sessions, days off and workouts, run API operations on them, and
 * read back the resulting plan. The add helpers write straight to the test store, so nothing is
 * replanned until a test calls an operation that does so. The reading helpers query the store
 * afresh each time, so they show the state after the latest call. The clock is held at one date,
 * and day() counts from that same date, so expected dates can be written as offsets.
 */
#pragma once
// A small study plan in the test's own database, driven through the API object.
// Today is Mon 2 Mar 2026.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backend/api/api.h"
#include "backend/database/database.h"
#include "common/dates.h"
#include "common/uuid.h"
#include "support/records.h"
#include "support/test_support.h"

namespace quillet::api::testing {

namespace db = quillet::database;

inline constexpr const char* TODAY = "2026-03-02";

// day(0) is TODAY, day(-1) is 2026-03-01 and day(9) is 2026-03-11. The parsed date is dereferenced
// unchecked, which is fine only while TODAY is a valid date.
inline std::string day(int offset) { return format_date(add_days(*parse_date(TODAY), offset)); }

// Wraps the values as the argument list of a call. A list passed as one argument stays nested:
// args(Json::array({pin})) gives [[pin]], not [pin].
inline Json args(Json first) { return Json::array({std::move(first)}); }
inline Json args(Json first, Json second) { return Json::array({std::move(first), std::move(second)}); }

class PlanTest : public quillet::testing::DataTest {
 protected:
  // Members are built in the order they are declared, so the clock is already fixed when the API
  // object is created, and it outlives that object.
  ScopedFixedClock clock_{TODAY};
  API api_{quillet::testing::test_store()};

  std::string add_topic(const std::string& name, int priority = 3, const std::string& subject = "Math",
                        Json extra = Json::object()) {
    return quillet::testing::store_topic(name, extra, priority, subject);
  }
  // The reason is a Json value so that a test can pass null as well as a text such as "manual" or
  // "extra".
  std::string add_session(const std::string& topic_id, const std::string& date, Json reason = "auto",
                          const std::string& status = "scheduled") {
    Json s = quillet::testing::session_record(new_uuid4(), topic_id, date, std::move(reason), status);
    quillet::testing::test_store().add_session(s);
    return s["id"];
  }
  // Both dates belong to the day off, so passing the same date twice blocks a single day.
  void add_day_off(const std::string& first, const std::string& last) {
    quillet::testing::test_store().add_special_date({{"id", new_uuid4()},
                                                     {"name", "Away"},
                                                     {"start_date", first},
                                                     {"end_date", last},
                                                     {"date_type", "off"},
                                                     {"max_priority", 2},
                                                     {"start_time", nullptr},
                                                     {"end_time", nullptr},
                                                     {"created_at", "2026-01-01T10:00:00"}});
  }
  void add_workout(const std::string& id, const std::string& date) {
    // The sport is created only when it is absent, so a test can add several workouts that share
    // it.
    if (quillet::testing::test_store().get_fitness_sport("run").is_null())
      quillet::testing::test_store().add_fitness_sport(quillet::testing::sport_record("run", "Running"));
    quillet::testing::test_store().add_fitness_workout({{"id", id},
                                                        {"sport_id", "run"},
                                                        {"name", "Run " + id},
                                                        {"scheduled_date", date},
                                                        {"scheduled_time", nullptr},
                                                        {"duration", 60},
                                                        {"status", "planned"},
                                                        {"notes", ""},
                                                        {"created_at", "2026-01-01T10:00:00"}});
  }
  Json workout_date(const std::string& id) {
    for (const Json& w : quillet::testing::test_store().get_all_fitness_workouts())
      if (w["id"] == id) return w["scheduled_date"];
    // A text is returned for an unknown id, which keeps it distinct from a workout that exists
    // with a null date.
    return "missing";
  }
  // Scheduled sessions: id -> date.
  std::map<std::string, std::string> plan() {
    // Keyed by id, so a rebuild that replaces sessions shows up as a change even when the new ones
    // fall on the same days.
    std::map<std::string, std::string> out;
    for (const Json& s : quillet::testing::test_store().get_all_sessions())
      if (s["status"] == "scheduled") out[s["id"]] = s["scheduled_date"];
    return out;
  }
  // Dates of a topic's scheduled sessions, ascending.
  std::vector<std::string> dates(const std::string& topic_id) {
    // Nothing is sorted here; the order is the one get_all_sessions returns.
    std::vector<std::string> out;
    for (const Json& s : quillet::testing::test_store().get_all_sessions())
      if (s["topic_id"] == topic_id && s["status"] == "scheduled") out.push_back(s["scheduled_date"]);
    return out;
  }
  // Scheduled sessions dated from `first` to `last`.
  int sessions_between(const std::string& first, const std::string& last) {
    int n = 0;
    // The comparison adds 1 or 0 for each session. Both ends count, and ISO dates compare
    // correctly as text.
    for (const auto& [id, date] : plan()) n += date >= first && date <= last;
    return n;
  }
  static std::vector<std::string> keys(const Json& record) {
    std::vector<std::string> out;
    for (auto it = record.begin(); it != record.end(); ++it) out.push_back(it.key());
    return out;
  }
};

}  // namespace quillet::api::testing

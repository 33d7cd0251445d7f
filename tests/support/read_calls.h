/*
 * Holds one table of API operation names, each with a ready JSON argument array, for a caller to
 * run in a loop against whatever is stored. The last entries are not plain reads: two schedule
 * rebuilds and the adding of a topic change the store, so they come after the reads, which then
 * see the data as it was put in.
 */
#pragma once
// Every operation that reads stored records, with arguments around 2026-03-02, and the rebuilds:
// what a stored value must never break. Shared by the tests and the import fuzz target.
#include <string>
#include <vector>

#include "common/json.h"

namespace quillet::testing {

// `args` is the array of positional arguments: two dates are two elements, while a call that takes
// options has an array holding one object.
struct ReadCall {
  const char* operation;
  Json args;
};

// Built once on first use and shared by reference for the rest of the program. Names repeat with
// different arguments, such as get_flashcard_page with due true and false, so an operation name
// does not identify an entry.
inline const std::vector<ReadCall>& every_read_call() {
  static const std::vector<ReadCall> calls = {
      {"get_topics", Json::array()},
      {"get_topic_names", Json::array()},
      {"get_topic_subjects", Json::array()},
      {"get_sessions", Json::array()},
      {"get_today_sessions", Json::array()},
      {"get_today", Json::array()},
      {"get_sessions_for_date", Json::array({"2026-03-03"})},
      {"get_sessions_in_range", Json::array({"2026-02-01", "2026-04-30"})},
      {"get_session_chips", Json::array({"2026-02-01", "2026-04-30"})},
      {"get_month_chips", Json::array({"2026-02-01", "2026-04-30", 3, nullptr})},
      {"get_month_chips", Json::array({"2026-02-01", "2026-04-30", 1, "Math"})},
      {"get_exams", Json::array()},
      {"get_special_dates", Json::array()},
      {"get_study_restrictions", Json::array()},
      {"get_flashcards", Json::array()},
      {"get_due_flashcards", Json::array()},
      {"get_flashcard_page", Json::array({{{"due", true}, {"search", "a"}, {"limit", 20}}})},
      {"get_flashcard_page", Json::array({{{"due", false}, {"subject", "Math"}}})},
      {"get_flashcard_lists", Json::array({{{"search", "a"}, {"later", {{"offset", 1}, {"limit", 5}}}}})},
      {"get_due_flashcard_ids", Json::array()},
      {"get_flashcard_counts", Json::array()},
      {"get_fitness_sports", Json::array()},
      {"get_all_fitness_workouts", Json::array()},
      {"get_stats", Json::array()},
      {"get_workload", Json::array({"2026-02-23", "2026-03-22"})},
      {"get_review_days", Json::array({"2026-02-23", "2026-03-22"})},
      {"get_memory_levels", Json::array()},
      {"get_recall_bands", Json::array()},
      {"get_exam_readiness_days", Json::array()},
      {"get_manual_conflicts", Json::array({"2026-03-03", "2026-03-09"})},
      {"export_data", Json::array()},
      {"export_calendar", Json::array({"2026-02-23", "2026-03-22"})},
      {"recalculate_schedule", Json::array()},
      {"deep_refresh", Json::array()},
      {"add_topic", Json::array({{{"name", "Added after"}}})},
  };
  return calls;
}

}  // namespace quillet::testing

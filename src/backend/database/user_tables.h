#pragma once
// The tables of user data, listed once: what an export writes and an import restores, what
// clear_all_data empties and count_rows counts, and the columns the value checks know.
//
// The order is the document's: an export writes the tables in it and an import restores them
// in it (topics before the sessions that name them). Each table's columns are listed in the
// order a new file holds them; a file brought up to date by the migrations holds the same
// columns, the added ones perhaps in another place (nothing reads a column by its position).
// The schema test holds this list against a new file.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet::database {

struct UserTable {
  std::string_view name;
  // The column names, each with a space before and after: " id name ... ".
  std::string_view columns;

  bool has_column(std::string_view column) const;
};

inline constexpr std::array<UserTable, 9> USER_TABLES = {{
    {"topics",
     " id name subject priority description color ease_factor interval repetitions next_review_date "
     "last_review_date last_rating created_at session_duration stability difficulty "},
    {"sessions",
     " id topic_id topic_name subject scheduled_date scheduled_time scheduled_duration completed_date "
     "actual_duration rating notes status is_rescheduled original_date reschedule_reason created_at "
     "timer_started_at timer_seconds "},
    {"exams", " id name subject exam_date importance topic_ids notes created_at "},
    {"flashcards",
     " id question answer subject topic_id ease_factor interval repetitions next_review_date last_review_date "
     "last_correct times_correct times_shown created_at reverse_of first_review_date "},
    {"special_dates",
     " id name start_date end_date date_type max_priority start_time end_time created_at series_id series_rule "
     "busy_calendar_id "},
    {"study_restrictions",
     " id name scope subject topic_id topic_name start_date end_date created_at series_id series_rule "},
    {"fitness_sports",
     " id name color icon show_in_calendar use_scheduling ease_factor interval repetitions notes created_at "
     "weekdays "},
    {"fitness_workouts",
     " id sport_id name scheduled_date scheduled_time duration status difficulty notes created_at "
     "completion_undo "},
    {"fitness_exercises",
     " id sport_id workout_id name sets reps weight duration_min distance notes order_index created_at "},
}};
inline constexpr std::size_t USER_TABLE_COUNT = USER_TABLES.size();

// The table of that name, or null for a name that is no table of user data.
const UserTable* user_table(std::string_view name);
// Its position in USER_TABLES. REQUIRES: `name` names a table of user data.
std::size_t user_table_index(std::string_view name);

}  // namespace quillet::database

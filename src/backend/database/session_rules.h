#pragma once
// What a stored session's status and reschedule reason mean, written once: the C++ predicates
// and the SQL condition text are both made from the constants below, so a query and the code
// that reasons about the same rows cannot disagree.
//
// A session is committed when the student or a student's action put it where it is: pinned
// ("manual"), added as extra practice ("extra"), moved forward by a skip ("skipped") or placed as
// a catch-up for a missed one ("missed"). Every other reason (null, "auto", or any other text)
// marks a session the planner placed and may remove and place again. A session is placed by the
// user when it is pinned or extra. Comparisons are exact (case matters), as SQLite's are.
#include <array>
#include <string>
#include <string_view>

#include "common/json.h"

namespace quillet::database {

inline constexpr std::string_view STATUS_SCHEDULED = "scheduled";
inline constexpr std::string_view STATUS_COMPLETED = "completed";

inline constexpr std::string_view REASON_AUTO = "auto";
inline constexpr std::string_view REASON_MANUAL = "manual";
inline constexpr std::string_view REASON_EXTRA = "extra";
inline constexpr std::string_view REASON_SKIPPED = "skipped";
inline constexpr std::string_view REASON_MISSED = "missed";

inline constexpr std::array<std::string_view, 4> COMMITTED_REASONS = {REASON_MANUAL, REASON_SKIPPED, REASON_EXTRA,
                                                                      REASON_MISSED};
inline constexpr std::array<std::string_view, 2> USER_PLACED_REASONS = {REASON_MANUAL, REASON_EXTRA};

constexpr bool committed_reason(std::string_view reason) {
  for (std::string_view r : COMMITTED_REASONS)
    if (reason == r) return true;
  return false;
}
constexpr bool placed_by_user(std::string_view reason) {
  for (std::string_view r : USER_PLACED_REASONS)
    if (reason == r) return true;
  return false;
}
// Text arguments take the overloads above, not the JSON ones below.
inline bool committed_reason(const std::string& reason) { return committed_reason(std::string_view(reason)); }
inline bool placed_by_user(const std::string& reason) { return placed_by_user(std::string_view(reason)); }
constexpr bool committed_reason(const char* reason) { return committed_reason(std::string_view(reason)); }
constexpr bool placed_by_user(const char* reason) { return placed_by_user(std::string_view(reason)); }

// The same predicates over a stored reason as JSON: null and any value that is not text are
// no reason at all (the planner's).
inline bool committed_reason(const Json& reason) {
  return reason.is_string() && committed_reason(std::string_view(reason.get_ref<const std::string&>()));
}
inline bool placed_by_user(const Json& reason) {
  return reason.is_string() && placed_by_user(std::string_view(reason.get_ref<const std::string&>()));
}

// SQL text true exactly for rows whose `column` is not a committed reason (null included):
// "(reschedule_reason IS NULL OR reschedule_reason NOT IN ('manual', ...))".
std::string sql_not_committed(std::string_view column = "reschedule_reason");

}  // namespace quillet::database

/*
 * Builds the SQL condition that picks out rows the planner may move, from the same constants the
 * C++ predicates use.
 */
#include "backend/database/session_rules.h"

namespace quillet::database {

std::string sql_not_committed(std::string_view column) {
  const std::string c(column);
  std::string list;
  for (std::string_view r : COMMITTED_REASONS) {
    if (!list.empty()) list += ", ";
    list += "'" + std::string(r) + "'";  // the constants hold no quote
  }
  // The null test is needed because in SQL NULL NOT IN (...) yields NULL, which a WHERE clause
  // treats as no match.
  return "(" + c + " IS NULL OR " + c + " NOT IN (" + list + "))";
}

}  // namespace quillet::database

// The session history and topic memory that the statistics read: only the columns each figure
// needs, without building records where the rows are many.
#include "backend/database/database.h"
#include "backend/database/records.h"
#include "backend/database/store.h"

namespace quillet::database {

std::vector<SessionDay> Store::get_session_days() {
  std::vector<SessionDay> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // One pass over the table: cheaper than the date index when every row is read. The day of
    // completion is cut in SQL so that no longer text is copied out; the cast to bytes keeps the
    // cut at ten bytes, as a cut of the text read whole would be. (A status is always stored as
    // text, so the readers below may compare it in SQL.)
    sql::Statement st(c,
                      "SELECT status, scheduled_date, substr(CAST(completed_date AS BLOB), 1, 10) "
                      "FROM sessions NOT INDEXED");
    while (st.step()) out.push_back(SessionDay{st.text(0), st.text(1), st.text(2)});
  });
  return out;
}

std::vector<SessionDay> Store::get_session_days_until(const std::string& last_day) {
  std::vector<SessionDay> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // Most of the table is read, so the date index would only add look-ups.
    sql::Statement st(c, "SELECT status, scheduled_date FROM sessions NOT INDEXED WHERE scheduled_date <= ?");
    st.bind_text(1, last_day);
    while (st.step()) out.push_back(SessionDay{st.text(0), st.text(1), {}});
  });
  return out;
}

std::vector<std::string> Store::get_completion_days() {
  std::vector<std::string> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c,
                      "SELECT substr(CAST(completed_date AS BLOB), 1, 10) FROM sessions NOT INDEXED "
                      "WHERE status = 'completed'");
    while (st.step()) out.push_back(st.text(0));
  });
  return out;
}

std::vector<CompletedReview> Store::get_completed_reviews() {
  std::vector<CompletedReview> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c,
                      "SELECT topic_id, completed_date, rating FROM sessions NOT INDEXED WHERE status = 'completed'");
    while (st.step()) out.push_back(CompletedReview{st.text(0), st.text(1), st.value(2)});
  });
  return out;
}

std::vector<SessionLoad> Store::get_session_loads(const std::string& start_date, const std::string& end_date) {
  std::vector<SessionLoad> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c,
                      "SELECT scheduled_date, status, scheduled_duration FROM sessions "
                      "WHERE scheduled_date >= ? AND scheduled_date <= ?");
    st.bind(1, start_date);
    st.bind(2, end_date);
    while (st.step()) out.push_back(SessionLoad{st.text(0), st.text(1), st.value(2)});
  });
  return out;
}

std::vector<PlannedReview> Store::get_planned_reviews(const std::string& from_date) {
  std::vector<PlannedReview> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c,
                      "SELECT topic_id, scheduled_date FROM sessions INDEXED BY sessions_planned "
                      "WHERE status = 'scheduled' AND scheduled_date >= ?");
    st.bind(1, from_date);
    while (st.step()) out.push_back(PlannedReview{st.text(0), st.text(1)});
  });
  return out;
}

Json Store::get_topic_memory() {
  return detail::read(*this, [](sql::Connection& c) {
    return detail::select_rows(c,
                               "SELECT id, subject, ease_factor, interval, repetitions, stability, difficulty, "
                               "last_review_date FROM topics ORDER BY priority ASC, name ASC");
  });
}

}  // namespace quillet::database

// The session history and topic memory that the statistics read: only the columns each figure
// needs, without building records where the rows are many.
#include "backend/database/database.h"
#include "backend/database/records.h"
#include "backend/database/store.h"

namespace quillet::database {

// The status-day index holds every session (its condition is true of any date) and is named by
// these reads alone, so no other read of sessions changes its plan (or its order of tied rows)
// for it. (A status is always stored as text, so the readers below may compare it in SQL.)
namespace {

const std::string STATUS_DAY_INDEX = "sessions INDEXED BY sessions_status_day WHERE length(scheduled_date) >= 0 ";

// Every stored status falls in exactly one of these parts (one without a status in the first):
// the three that do not leave a day open, the one the plan writes, and the ranges between them.
// Read part by part, a condition on the day is a seek in the index for each part.
struct StatusPart {
  const char* condition;
  bool open;  // a session of this part counts for its day and is not completed
};
constexpr StatusPart STATUS_PARTS[] = {
    {"status IS NULL", true},        {"status < 'completed'", true},
    {"status = 'completed'", false}, {"status > 'completed' AND status < 'missed'", true},
    {"status = 'missed'", false},    {"status > 'missed' AND status < 'scheduled'", true},
    {"status = 'scheduled'", true},  {"status > 'scheduled' AND status < 'skipped'", true},
    {"status = 'skipped'", false},   {"status > 'skipped'", true},
};

// The rows of `columns` whose day meets `day_condition`, of every status part (or of the open
// parts only), as one compound select.
std::string by_status_parts(const std::string& columns, const std::string& day_condition, bool open_only) {
  std::string out;
  for (const StatusPart& part : STATUS_PARTS) {
    if (open_only && !part.open) continue;
    if (!out.empty()) out += " UNION ALL ";
    out += "SELECT " + columns + " FROM " + STATUS_DAY_INDEX + "AND " + part.condition + " AND " + day_condition;
  }
  return out;
}

}  // namespace

std::string detail::sessions_of_day_rowids() { return by_status_parts("rowid", "scheduled_date = ?1", false); }

std::vector<StatusCount> Store::get_day_statuses(const std::string& day) {
  std::vector<StatusCount> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, "SELECT status, count(*) FROM (" + by_status_parts("status", "scheduled_date = ?1", false) +
                             ") GROUP BY status");
    st.bind_text(1, day);
    while (st.step()) out.push_back(StatusCount{st.text(0), st.value(1).get<std::int64_t>()});
  });
  return out;
}

bool Store::has_completed_on(const std::string& day) {
  bool out = false;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(
        c, "SELECT EXISTS (SELECT 1 FROM " + STATUS_DAY_INDEX + "AND status = 'completed' AND scheduled_date = ?)");
    st.bind_text(1, day);
    out = st.step() && st.value(0) == 1;
  });
  return out;
}

std::unordered_set<std::string> Store::get_open_days_before(const std::string& day) {
  std::unordered_set<std::string> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, by_status_parts("scheduled_date", "scheduled_date < ?1", true));
    st.bind_text(1, day);
    while (st.step()) out.insert(st.text(0));
  });
  return out;
}

CompletedTotals Store::get_completed_totals(const std::string& day) {
  CompletedTotals out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // A text begins with the day's ten bytes exactly when it lies between the day and the day
    // with its last byte raised (texts compare byte by byte).
    std::string after = day;
    if (!after.empty()) after.back() = static_cast<char>(after.back() + 1);
    sql::Statement st(c, "SELECT count(*), count(*) FILTER (WHERE completed_date >= ?1 AND completed_date < ?2) FROM " +
                             STATUS_DAY_INDEX + "AND status = 'completed'");
    st.bind_text(1, day);
    st.bind_text(2, after);
    if (st.step()) out = CompletedTotals{st.value(0).get<std::int64_t>(), st.value(1).get<std::int64_t>()};
  });
  return out;
}

std::vector<CompletionDay> Store::get_completion_days() {
  std::vector<CompletionDay> out;
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    // Grouped as bytes, so that two days are one exactly when their bytes are.
    sql::Statement st(c, "SELECT substr(CAST(completed_date AS BLOB), 1, 10) AS day, count(*) FROM " +
                             STATUS_DAY_INDEX + "AND status = 'completed' GROUP BY day");
    while (st.step()) out.push_back(CompletionDay{st.text(0), st.value(1).get<std::int64_t>()});
  });
  return out;
}

void Store::for_each_completed_review(
    const std::function<void(std::int64_t, std::string_view, std::string_view, const Json&)>& visit) {
  detail::in_transaction(*this, detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(
        c, "SELECT rowid, topic_id, completed_date, rating FROM " + STATUS_DAY_INDEX + "AND status = 'completed'");
    while (st.step()) visit(st.value(0).get<std::int64_t>(), st.text_view(1), st.text_view(2), st.value(3));
  });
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
    sql::Statement st(c, "SELECT topic_id, scheduled_date FROM " + STATUS_DAY_INDEX +
                             "AND status = 'scheduled' AND scheduled_date >= ?");
    st.bind(1, from_date);
    while (st.step()) out.push_back(PlannedReview{st.text(0), st.text(1)});
  });
  return out;
}

Json Store::get_topic_levels() {
  return detail::read(*this, [](sql::Connection& c) {
    return detail::select_rows(c,
                               "SELECT subject, ease_factor, interval, repetitions, stability, difficulty FROM topics");
  });
}

// In get_all_topics order without a sort: SQLite's sorter keeps rows of equal keys in the order
// it is fed them, and a scan of the table feeds them by row, so that order is priority, name,
// row, the order of the index.
Json Store::get_topic_memory() {
  return detail::read(*this, [](sql::Connection& c) {
    return detail::select_rows(c,
                               "SELECT id, subject, ease_factor, interval, repetitions, stability, difficulty, "
                               "last_review_date FROM topics INDEXED BY topics_in_order WHERE length(name) >= 0 "
                               "ORDER BY priority ASC, name ASC, rowid ASC");
  });
}

}  // namespace quillet::database

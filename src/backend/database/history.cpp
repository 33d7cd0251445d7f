// The session history that the statistics read, without building records.
#include "backend/database/database.h"
#include "backend/database/store.h"

namespace quillet::database {

std::vector<SessionOutcome> get_session_outcomes() {
  std::vector<SessionOutcome> out;
  detail::in_transaction(detail::Access::read, [&](sql::Connection& c) {
    // One pass over the table: cheaper than the date index when every row is read.
    sql::Statement st(c, "SELECT topic_id, status, scheduled_date, completed_date, rating FROM sessions NOT INDEXED");
    while (st.step()) {
      SessionOutcome f;
      f.topic_id = st.text(0);
      f.status = st.text(1);
      f.scheduled_date = st.text(2);
      f.completed_date = st.text(3);
      f.rating = st.value(4);
      out.push_back(std::move(f));
    }
  });
  return out;
}

}  // namespace quillet::database

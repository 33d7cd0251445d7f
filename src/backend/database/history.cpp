// The finished-session history that the statistics read, without building records.
#include "backend/database/database.h"
#include "backend/database/store.h"

namespace quillet::database {

std::vector<FinishedFact> get_finished_facts() {
  std::vector<FinishedFact> out;
  detail::in_transaction(detail::Access::read, [&](sql::Connection& c) {
    sql::Statement st(c, "SELECT topic_id, status, scheduled_date, completed_date, rating FROM sessions "
                         "INDEXED BY sessions_finished WHERE status <> 'scheduled' "
                         "ORDER BY scheduled_date ASC, scheduled_time ASC");
    while (st.step()) {
      FinishedFact f;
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

/*
 * Gives tests of the study operations a fixed date, an API over the test store, and short helpers
 * around both. The builders write straight into the store, so a test can set up states such as a
 * missed session or a past review without going through the operations it checks. Operations then
 * run through call, and the readers at the end fetch the resulting rows from the store. Dates are
 * given as offsets from the fixed today, which the clock and the builders share.
 */
#pragma once
// A fixed today, a real database and record builders for the study operations' tests.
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

inline constexpr const char* TODAY = "2026-03-02";  // a Monday
// Calendar days are counted, so day(-2) is 2026-02-28. The result of parse_date is used unchecked,
// which holds as long as TODAY is a valid date.
inline std::string day(int offset) { return format_date(add_days(*parse_date(TODAY), offset)); }

class StudyTest : public quillet::testing::DataTest {
 protected:
  // Must stay above api_: members are built in this order and destroyed in reverse, so the API
  // lives entirely under the fixed date.
  ScopedFixedClock clock_{TODAY};
  API api_{quillet::testing::test_store()};

  // Turns each argument into one Json value and sends them by position: call("complete_session",
  // id, 8) passes [id, 8], and without arguments the list is empty.
  template <class... A>
  Json call(std::string_view name, A&&... args) {
    return api_.call(name, Json::array({Json(std::forward<A>(args))...}));
  }

  // A never-reviewed topic stored directly; `extra` columns are set afterwards.
  std::string add_topic(const std::string& name, Json extra = Json::object(), int priority = 3,
                        const std::string& subject = "Math") {
    return quillet::testing::store_topic(name, extra, priority, subject);
  }
  // A reviewed topic: stability S, difficulty 5, last review `ago` days before today.
  std::string add_reviewed(const std::string& name, double stability, int ago, int priority = 3, int repetitions = 2) {
    // The review columns go in as extra columns. They are written as given, so stability and
    // repetitions need not fit each other.
    return add_topic(
        name,
        {{"stability", stability}, {"difficulty", 5.0}, {"repetitions", repetitions}, {"last_review_date", day(-ago)}},
        priority);
  }
  // Returns the new id. The status is stored without any of the effects a real completion or skip
  // would have.
  std::string add_session(const std::string& topic_id, const std::string& date, Json reason = "auto",
                          const std::string& status = "scheduled", Json original_date = nullptr, Json time = nullptr) {
    Json s = quillet::testing::session_record(new_uuid4(), topic_id, date, std::move(reason), status);
    // original_date is added only when given, while scheduled_time is written in either case, as
    // null when there is none.
    if (!original_date.is_null()) s["original_date"] = std::move(original_date);
    s["scheduled_time"] = std::move(time);
    quillet::testing::test_store().add_session(s);
    return s["id"];
  }
  // The type also serves as the name. Start and end times are null, so no hours are set for the
  // days.
  void add_special(const std::string& start, const std::string& end, const std::string& type, int max_priority = 2) {
    quillet::testing::test_store().add_special_date({{"id", new_uuid4()},
                                                     {"name", type},
                                                     {"start_date", start},
                                                     {"end_date", end},
                                                     {"date_type", type},
                                                     {"max_priority", max_priority},
                                                     {"start_time", nullptr},
                                                     {"end_time", nullptr},
                                                     {"created_at", "2026-01-01T10:00:00"}});
  }
  void add_exam(const std::string& date, Json topic_ids, const std::string& subject = "Math") {
    quillet::testing::test_store().add_exam({{"id", new_uuid4()},
                                             {"name", "Exam"},
                                             {"subject", subject},
                                             {"exam_date", date},
                                             {"importance", 2},
                                             {"topic_ids", std::move(topic_ids)},
                                             {"notes", ""},
                                             {"created_at", "2026-01-01T10:00:00"}});
  }

  // Searches the stored sessions and answers null for an unknown id, so a test can also check that
  // a session is gone.
  Json session(const std::string& id) {
    for (const Json& s : quillet::testing::test_store().get_all_sessions())
      if (s["id"] == id) return s;
    return nullptr;
  }
  // Keeps the order in which the store lists the sessions; it does not sort them.
  std::vector<Json> sessions_of(const std::string& topic_id) {
    std::vector<Json> out;
    for (const Json& s : quillet::testing::test_store().get_all_sessions())
      if (s["topic_id"] == topic_id) out.push_back(s);
    return out;
  }
  // A snapshot of where each session lies, for comparing plans before and after an operation.
  std::map<std::string, std::string> dates_by_id() {
    std::map<std::string, std::string> out;
    for (const Json& s : quillet::testing::test_store().get_all_sessions()) out[s["id"]] = s["scheduled_date"];
    return out;
  }
};

}  // namespace quillet::api::testing

#pragma once
// Busy calendars: other calendars (a timetable, shifts) whose events the plan works around.
// An all-day event becomes a day off, a timed one a blocked time on its day, and a day whose
// busy time exceeds `busy_reduced_hours` (default 6) a reduced day; each entry is marked with
// its calendar, replaced on refresh and removed with the calendar.
#include <string>
#include <vector>

#include "backend/database/database.h"
#include "common/dates.h"
#include "common/json.h"
#include "platform/services_port.h"

namespace quillet::calendar_sync {

inline constexpr int BUSY_DAYS_AHEAD = 180;
inline constexpr double DEFAULT_REDUCED_HOURS = 6;

struct BusyEntries {
  Json entries = Json::array();  // special_dates records
  int days_off = 0, reduced_days = 0, blocks = 0;
};
// The entries of `events` from `first` to `last`; transparent (free) events take no time.
BusyEntries busy_entries(const std::vector<services::BusyEvent>& events, const std::string& calendar_name, Date first,
                         Date last, double reduced_hours);

// The operations of the same names.
Json add_busy_calendar(database::Store& store, const Json& fields);
Json get_busy_calendars(database::Store& store);
Json refresh_busy_calendars(database::Store& store);
Json delete_busy_calendar(database::Store& store, const Json& id);

}  // namespace quillet::calendar_sync

#pragma once
// The functions behind the table of quillet-calendar.so (module_entry.cpp): calendar_items.cpp
// and busy_expansion.cpp. The module reads calendar text; the program writes its own
// (common/icalendar.h).
#include "platform/services_port.h"

namespace quillet::services {

std::vector<CalendarItem> split_calendar(const std::string& ics, std::optional<int> alarm_minutes);
std::vector<BusyEvent> expand_busy(const std::string& ics, const std::string& first_day, const std::string& last_day);

}  // namespace quillet::services

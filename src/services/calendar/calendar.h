#pragma once
// The functions behind the table of quillet-calendar.so beside ics_text (calendar_text.cpp):
// calendar_items.cpp and busy_expansion.cpp.
#include "platform/services_port.h"

namespace quillet::services {

std::vector<CalendarItem> split_calendar(const std::string& ics, std::optional<int> alarm_minutes);
std::vector<BusyEvent> expand_busy(const std::string& ics, const std::string& first_day, const std::string& last_day);

}  // namespace quillet::services

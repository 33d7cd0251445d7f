// The one entry of quillet-calendar.so: its table, looked up by name when the module is loaded.
#include "services/calendar/calendar.h"

namespace quillet::services {
namespace {

const CalendarTable TABLE = {.split_calendar = &split_calendar, .expand_busy = &expand_busy};

}  // namespace
}  // namespace quillet::services

extern "C" const quillet::services::CalendarTable* quillet_calendar_table() { return &quillet::services::TABLE; }

#pragma once
// The services modules, loaded the first time one of their services is used, so that
// `quillet call get_version` and the other commands that need none of them start without
// their libraries: quillet-services.so (transfers, digests, the session bus, the page server)
// and quillet-calendar.so (reading iCalendar text). What they offer is in platform/services_port.h.
//
// A program that links a module's objects in (the test programs) has the module's entry at
// link time and never loads the module.
//
// Thread safety: both functions may be called from any thread; each module is loaded once.
#include "platform/services_port.h"

namespace quillet::services {

// The table of quillet-services.so; loads the module on first use. Throws a Failure of kind
// "ServiceUnavailable" naming the module when it is missing or cannot be loaded.
const ServiceTable& get();

// The table of quillet-calendar.so, loaded and refused as get() does.
const CalendarTable& calendar();

}  // namespace quillet::services

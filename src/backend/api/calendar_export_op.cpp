// export_calendar: the calendar file is built by libical in the services module.
#include "backend/api/operations.h"
#include "platform/services.h"

namespace quillet::api {

void register_calendar_export_operations(Registry& registry) {
  registry.add("export_calendar",
               [](API& api, const Arguments& args) { return services::get().export_calendar(api, args); });
}

}  // namespace quillet::api

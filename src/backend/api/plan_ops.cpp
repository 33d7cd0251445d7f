// The explicit rebuild of the plan.
#include "backend/api/operations.h"
#include "backend/scheduler/replan.h"

namespace quillet::api {

void register_plan_operations(Registry& registry) {
  registry.add("recalculate_schedule", [](API&, const Arguments&) {
    scheduler::recalculate_schedule();
    return Json{{"success", true}};
  });
}

}  // namespace quillet::api

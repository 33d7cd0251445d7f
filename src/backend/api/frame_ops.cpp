// get_version and the window controls.
#include "backend/api/operations.h"
#include "backend/version/version.h"

namespace quillet::api {
namespace {

// Asks the window, when there is one, and ignores every failure.
Json with_window(API& api, void (WindowControls::*action)()) {
  try {
    if (auto window = api.window()) ((*window).*action)();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

void register_frame_operations(Registry& registry) {
  registry.add("get_version", [](API&, const Arguments&) { return Json(version::APP_VERSION); });
  registry.add("minimize_window",
               [](API& api, const Arguments&) { return with_window(api, &WindowControls::minimize); });
  registry.add("maximize_window",
               [](API& api, const Arguments&) { return with_window(api, &WindowControls::maximize); });
  registry.add("close_window", [](API& api, const Arguments&) { return with_window(api, &WindowControls::close); });
}

}  // namespace quillet::api

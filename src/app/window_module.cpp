#include "app/window_module.h"

#include <dlfcn.h>

#include "platform/modules.h"

namespace quillet::app {
namespace {
constexpr const char* WINDOW_MODULE = "quillet-window.so";
}

std::optional<WindowModule> load_window_module(std::string& why) {
  void* handle = platform::load_module(WINDOW_MODULE, why);
  if (!handle) return std::nullopt;
  WindowModule module;
  module.open_display = reinterpret_cast<decltype(module.open_display)>(::dlsym(handle, "quillet_window_open_display"));
  module.run = reinterpret_cast<decltype(module.run)>(::dlsym(handle, "quillet_window_run"));
  if (!module.open_display || !module.run) {
    why = std::string("the module ") + WINDOW_MODULE + " lacks its entry points";
    return std::nullopt;
  }
  return module;  // stays loaded until the process ends
}

}  // namespace quillet::app

#include "app/window_module.h"

#include <dlfcn.h>

#include <system_error>

namespace quillet::app {
namespace fs = std::filesystem;

std::vector<fs::path> window_module_candidates() {
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = exe.parent_path();
  return {dir / "quillet-window.so", dir.parent_path() / "lib" / "quillet" / "quillet-window.so"};
}

std::optional<WindowModule> load_window_module(std::string& why) {
  why = "the window module quillet-window.so was found neither beside the program nor in ../lib/quillet";
  for (const fs::path& candidate : window_module_candidates()) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    // RTLD_NOW: a module that does not fit this program fails here, not in the middle of a call.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      why = "the window module " + candidate.string() + " cannot be loaded: " + (error ? error : "unknown error");
      return std::nullopt;
    }
    WindowModule module;
    module.open_display = reinterpret_cast<decltype(module.open_display)>(::dlsym(handle, "quillet_window_open_display"));
    module.run = reinterpret_cast<decltype(module.run)>(::dlsym(handle, "quillet_window_run"));
    if (!module.open_display || !module.run) {
      why = "the window module " + candidate.string() + " lacks its entry points";
      return std::nullopt;
    }
    return module;  // stays loaded until the process ends
  }
  return std::nullopt;
}

}  // namespace quillet::app

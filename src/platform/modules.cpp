/*
 * Derives a module's possible paths from the running executable and opens the first that is a
 * regular file.
 */
#include "platform/modules.h"

#include <dlfcn.h>

#include <system_error>

namespace quillet::platform {
namespace fs = std::filesystem;

std::vector<fs::path> module_candidates(const std::string& file_name) {
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = exe.parent_path();
  // For /usr/bin/quillet these are /usr/bin/NAME and /usr/lib/quillet/NAME.
  return {dir / file_name, dir.parent_path() / "lib" / "quillet" / file_name};
}

void* load_module(const std::string& file_name, std::string& why) {
  // Set before the search and left in place on success, so callers must test the handle, not
  // `why`.
  why = "the module " + file_name + " was found neither beside the program nor in ../lib/quillet";
  for (const fs::path& candidate : module_candidates(file_name)) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      why = "the module " + candidate.string() + " cannot be loaded: " + (error ? error : "unknown error");
    }
    // A file that exists but fails to load ends the search; the next candidate is not tried.
    return handle;
  }
  return nullptr;
}

}  // namespace quillet::platform

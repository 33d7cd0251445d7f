/*
 * Turns starting at login on or off through a single XDG autostart entry. The file is the only
 * state: set_autostart writes or deletes it, and is_autostart_enabled just asks whether it exists,
 * without reading it. Both work out its place afresh through entry_path, so they agree as long as
 * the environment stays the same.
 */
#include "backend/autostart/autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quillet::autostart {

std::filesystem::path entry_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // The XDG rules want a relative path here ignored, so it falls back to .config like an unset or
  // empty one.
  if (config && *config && std::filesystem::path(config).is_absolute()) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "/") / ".config";
  }
  return base / "autostart" / (std::string(APP_NAME) + ".desktop");
}

std::string exe_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("quillet") : exe.string();
}

std::string get_exe_path() { return desktop_exec_quote(exe_path()); }

// Escapes twice, for the quoted argument and then for the key's value: a dollar sign ends up
// behind two backslashes, and one backslash becomes four.
std::string desktop_exec_quote(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';  // field codes: a literal percent is written twice
    quoted += c;
  }
  quoted += '"';
  // The value of a desktop-entry key escapes each backslash once more.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

bool set_autostart(bool enabled) {
  try {
    std::filesystem::path path = entry_path();
    std::error_code ec;
    if (!enabled) {
      // Removing a file that is not there sets no error, so switching off twice succeeds.
      std::filesystem::remove(path, ec);
      return !ec;
    }
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return false;
    // The temporary file sits in the same directory, so the rename replaces the entry in one step
    // and no half-written one is seen.
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(::getpid());
    {
      std::ofstream out(temp, std::ios::trunc);
      out << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=" << APP_NAME << "\n"
          << "Comment=" << COMMENT << "\n"
          << "Exec=" << get_exe_path() << "\n"
          << "Icon=" << ICON_NAME << "\n"
          << "Terminal=false\n"
          << "X-GNOME-Autostart-enabled=true\n";
      if (!out.flush()) return false;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
  } catch (...) {
    return false;
  }
}

bool is_autostart_enabled() {
  std::error_code ec;
  return std::filesystem::exists(entry_path(), ec) && !ec;
}

}  // namespace quillet::autostart

#pragma once
// Start at login: an XDG autostart entry "Quillet.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart by default). Neither function ever fails its caller.
#include <filesystem>
#include <string>

namespace quillet::autostart {

inline constexpr const char* APP_NAME = "Quillet";
// The entry shows like the menu entry (data/io.github.quillet.Quillet.desktop): same name,
// comment and icon.
inline constexpr const char* ICON_NAME = "io.github.quillet.Quillet";
inline constexpr const char* COMMENT = "Plan your reviews so you remember what you study";

std::filesystem::path entry_path();
// The command line that starts this program: its executable's full path, quoted. An installed
// program names itself where it is installed (/usr/bin/quillet for the package).
std::string get_exe_path();
// This program's executable as a plain path, unquoted ("quillet" when it cannot be read).
std::string exe_path();
// Quotes one argument for the Exec key of a desktop entry (freedesktop.org quoting of the Exec
// key, then the escape of backslashes that every string value of a desktop entry takes).
std::string desktop_exec_quote(const std::string& argument);

// Writes (true) or removes (false) the entry; answers whether that worked.
bool set_autostart(bool enabled);
// Whether an entry of that name exists (its content is not examined).
bool is_autostart_enabled();

}  // namespace quillet::autostart

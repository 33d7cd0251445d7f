#pragma once
// Where the program finds the pages it serves.
#include <filesystem>

namespace quillet::app {

// The `ui` folder: <prefix>/share/quillet/ui when the program is installed as
// <prefix>/bin/quillet, otherwise the source tree's ui folder (a build run in place).
// Throws when neither holds an index.html.
std::filesystem::path find_ui_dir();

}  // namespace quillet::app

#pragma once
// Where the program finds the pages it serves.
#include <filesystem>

namespace quillet::app {

// The `ui` folder: the folder QUILLET_UI names when it is set (the tests' pages, which add
// their self-test to the program's), else <prefix>/share/quillet/ui when the program is
// installed as <prefix>/bin/quillet, otherwise the source tree's ui folder (a build run in
// place). Throws when the folder chosen holds no index.html.
std::filesystem::path find_ui_dir();

}  // namespace quillet::app

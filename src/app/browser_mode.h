#pragma once
// Browser mode: the pages and the API over loopback HTTP, for any local browser.
#include <filesystem>
#include <optional>

namespace quillet::app {

struct BrowserModeOptions {
  std::optional<int> port;                  // exact port; unset: the usual port, else a free one
  std::optional<std::filesystem::path> ui;  // folder of pages; unset: find_ui_dir()
};

// Prepares the database, makes a fresh access token, binds the page server and prints the
// address to open (the token in its fragment), then serves until the process is stopped.
// Answers the exit status: 1 when the database cannot be opened or the port not bound.
int run_browser_mode(const BrowserModeOptions& options);

}  // namespace quillet::app

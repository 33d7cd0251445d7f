/*
 * Finds the folder of pages by trying the environment's choice, the installed layout and the
 * source tree in turn. A set but unusable environment choice throws instead of falling through.
 */
#include "app/resources.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quillet::app {
namespace fs = std::filesystem;

namespace {

bool holds_pages(const fs::path& dir) {
  // The error_code overload makes a missing or unreadable path plain false, so the search can go
  // on.
  std::error_code ec;
  return fs::is_regular_file(dir / "index.html", ec);
}

}  // namespace

fs::path find_ui_dir() {
  std::error_code ec;
  if (const char* chosen = std::getenv("QUILLET_UI"); chosen && *chosen) {
    if (holds_pages(chosen)) return fs::canonical(chosen);
    throw std::runtime_error(std::string("QUILLET_UI names no folder with an index.html: ") + chosen);
  }
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // For /opt/q/bin/quillet the two parent_path() calls give /opt/q, hence
    // /opt/q/share/quillet/ui.
    fs::path installed = exe.parent_path().parent_path() / "share" / "quillet" / "ui";
    if (holds_pages(installed)) return fs::canonical(installed);
  }
  fs::path source = fs::path(QUILLET_SOURCE_DIR) / "ui";
  if (holds_pages(source)) return fs::canonical(source);
  throw std::runtime_error("the pages (ui/index.html) were found neither next to the program nor in " +
                           source.string());
}

}  // namespace quillet::app

#include "app/desktop.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "app/browser_mode.h"
#include "app/page_server.h"
#include "app/resources.h"
#include "app/startup.h"
#include "app/window_module.h"
#include "backend/api/api.h"
#include "backend/version/version.h"

namespace quillet::app {
namespace {

// The page the window opens: "/index.html", or a page of our own named by QUILLET_PAGE
// (a path on our server, with an optional query), which tests and page work use.
std::string first_page() {
  const char* page = std::getenv("QUILLET_PAGE");
  if (!page || !*page) return "/index.html";
  std::string path(page);
  if (path.front() != '/' || path.rfind("//", 0) == 0 || path.find('\\') != std::string::npos)
    throw std::runtime_error("QUILLET_PAGE must be a path on Quillet's own server, such as /index.html");
  return path;
}

int start_browser_mode_instead(const std::string& why) {
  std::cerr << "quillet: " << why << "; starting browser mode instead.\n";
  return run_browser_mode({});
}

// Runs a bound server on a thread of its own; stops it and joins the thread when destroyed.
class Serving {
 public:
  explicit Serving(PageServer& server) : server_(server), thread_([&server] { server.serve(); }) {}
  ~Serving() { server_.stop(); }  // the thread is joined after this, as thread_ is destroyed
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

 private:
  PageServer& server_;
  std::jthread thread_;
};

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

int run_desktop() {
  // Without a display the window module is not even loaded.
  if (!display_named()) return start_browser_mode_instead("no display is available");
  std::string why;
  const window::WindowTable* window = load_window_module(why);
  if (!window) return start_browser_mode_instead(why);
  if (!window->open_display(version::APP_NAME)) return start_browser_mode_instead("no display is available");
  database::Store* store = prepare_database();
  if (!store) return 1;

  // The page server listens before the window exists, so the first page load finds it; it
  // serves until the window is gone.
  std::unique_ptr<PageServer> server = make_page_server(find_ui_dir());
  int port = server->bind(version::HTTP_PORT, PortChoice::fall_back);
  Serving serving(*server);
  std::string origin = "http://127.0.0.1:" + std::to_string(port);

  api::API api(*store);
  std::jthread backup = start_startup_backup(*store);
  window::WindowHost host;
  host.call = [&api](std::string_view name, const Json& args) { return api.call_text(name, args); };
  host.origin = origin;
  host.page = first_page();
  host.title = std::string(version::APP_NAME) + "  v" + version::APP_VERSION;
  host.set_actions = [&api](std::shared_ptr<WindowActions> actions) { api.set_window(std::move(actions)); };
  window->run(host);
  return 0;
}

}  // namespace quillet::app

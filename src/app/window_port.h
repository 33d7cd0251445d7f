#pragma once
// The port of the window module (quillet-window.so: GTK and WebKitGTK), loaded only when a
// window opens, so the command line and browser mode start without those libraries. The
// program and the module share this header and common/, nothing else: the module reaches the
// API only through the ApiTextCall it is handed.
//
// The module answers its table from one extern "C" entry, looked up by name when it is loaded;
// it is found beside the program (a build run in place), else in <prefix>/lib/quillet for the
// program installed as <prefix>/bin/quillet.
#include <functional>
#include <memory>
#include <string>

#include "common/api_call.h"
#include "common/window_actions.h"

namespace quillet::window {

struct WindowHost {
  ApiTextCall call;    // every call of the pages, answered as the JSON text the page gets
  std::string origin;  // "http://127.0.0.1:<port>" of our page server
  std::string page;    // the first page, a path such as "/index.html"
  std::string title;   // of the window
  // Told the window's actions once it is shown, and null once it is closed.
  std::function<void(std::shared_ptr<WindowActions>)> set_actions;
};

struct WindowTable {
  // Connects to the display as the program `app_name`; false when there is none.
  bool (*open_display)(const char* app_name);
  // Runs the window until it is closed. REQUIRES: the display was opened, on this thread.
  void (*run)(const WindowHost& host);
};

inline constexpr const char* WINDOW_MODULE = "quillet-window.so";
inline constexpr const char* WINDOW_ENTRY = "quillet_window_table";

}  // namespace quillet::window

extern "C" const quillet::window::WindowTable* quillet_window_table();

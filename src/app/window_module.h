#pragma once
// The desktop window lives in a module of its own (GTK and WebKitGTK), loaded only when a
// window opens, so the command line and browser mode start without those libraries.
//
// The module is quillet-window.so beside the program (a build run in place), else
// <prefix>/lib/quillet/quillet-window.so for the program installed as <prefix>/bin/quillet.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet::api {
class API;
}

extern "C" {
// Connects to the display; false when there is none.
bool quillet_window_open_display();
// Runs the window on origin + page until it is closed. REQUIRES: the display was opened.
void quillet_window_run(quillet::api::API* api, const char* origin, const char* page);
}

namespace quillet::app {

struct WindowModule {
  decltype(&quillet_window_open_display) open_display = nullptr;
  decltype(&quillet_window_run) run = nullptr;
};

// Loads the module and answers its entry points; nullopt with `why` set when it is missing or
// cannot be loaded.
std::optional<WindowModule> load_window_module(std::string& why);

}  // namespace quillet::app

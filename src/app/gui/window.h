#pragma once
// The desktop window: GTK 3 with a WebKitGTK view of our own pages.
#include <string>

namespace quillet::api {
class API;
}

namespace quillet::app::gui {

// Connects to the display. False when there is none: neither DISPLAY nor WAYLAND_DISPLAY is
// set, or GTK cannot open it. Also settles the light theme before GTK reads it.
bool open_display();

// Creates the window on `origin` + `page` (origin "http://127.0.0.1:<port>", page a path such as
// "/index.html"), gives `api` its window controls and runs the GTK loop until the window is
// closed.
// REQUIRES: open_display() succeeded; called on the thread that opened the display.
void run_window(api::API& api, const std::string& origin, const std::string& page);

}  // namespace quillet::app::gui

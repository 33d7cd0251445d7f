#pragma once
// The desktop window: GTK 3 with a WebKitGTK view of our own pages.
#include "app/window_port.h"

namespace quillet::app::gui {

// Connects to the display. False when there is none: neither DISPLAY nor WAYLAND_DISPLAY is
// set, or GTK cannot open it. Also settles the light theme before GTK reads it.
bool open_display(const char* app_name);

// Creates the window on host.origin + host.page, tells the host its actions and runs the GTK
// loop until the window is closed.
// REQUIRES: open_display() succeeded; called on the thread that opened the display.
void run_window(const window::WindowHost& host);

}  // namespace quillet::app::gui

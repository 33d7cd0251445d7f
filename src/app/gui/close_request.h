#pragma once
// The window's close button asks the page first, so unsaved changes (settings being edited) are
// not dropped without a word. REQUIRES: main thread; `view` lives as long as `window`.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillet::app::gui {

// From now on a close request of `window` (its close button, the window manager's close) asks
// the page in `view` whether it wants to ask the user; see close_request.cpp.
void ask_page_before_closing(GtkWindow* window, WebKitWebView* view);

}  // namespace quillet::app::gui

#pragma once
// Files the pages hand to the window as downloads (an export): the program asks where to save
// each one with a GTK file chooser, then lets WebKit write it there.
#include <string_view>

typedef struct _GtkWindow GtkWindow;  // NOLINT(bugprone-reserved-identifier): GTK's own type name
typedef struct _WebKitWebView WebKitWebView;

namespace quillet::app::gui {

// Whether a page address is a file our own pages made (a blob: address of `origin`), which the
// window saves as a download instead of showing it.
bool is_page_file(std::string_view origin, std::string_view uri);

// Asks where to save every download that `view` starts, in a dialog over `parent`.
// REQUIRES: called on the GTK main thread; `parent` and `view` outlive the GTK loop.
void handle_downloads(GtkWindow* parent, WebKitWebView* view);

}  // namespace quillet::app::gui

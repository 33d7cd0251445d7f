/*
 * Shows the pages in one GTK window around a WebKit view, held to a fixed zoom, a light look and
 * the program's own origin. open_display must succeed before run_window, which builds the window,
 * view and bridge, connects the signal handlers, loads the first page and then blocks in the GTK
 * loop. Event handlers answer TRUE to swallow an event and FALSE to let GTK or WebKit go on.
 * Destroying the window ends the loop; the locals of run_window that handlers point to live until
 * after that.
 */
#include "app/gui/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/gui/bridge.h"
#include "app/gui/close_request.h"
#include "app/gui/downloads.h"
#include "app/gui/window_controls.h"

namespace quillet::app::gui {
namespace {

constexpr int WIDTH = 1440, HEIGHT = 900;
constexpr int MIN_WIDTH = 1100, MIN_HEIGHT = 700;
constexpr int MAX_PAGE_RESTARTS = 3;

// Text stays unselectable everywhere but where the user types.
constexpr const char* NO_SELECTION_STYLE = R"CSS(
* { -webkit-user-select: none !important; user-select: none !important; }
input, textarea, [contenteditable], [contenteditable] * {
  -webkit-user-select: text !important; user-select: text !important;
})CSS";

// Shared by the policy and page-process handlers through a plain pointer; it lives on run_window's
// stack, which outlasts the GTK loop.
struct WindowState {
  std::string origin;
  int page_restarts = 0;
};

bool is_ours(const WindowState& state, const char* uri) {
  // The slash closes the port number: with an origin on port 8080, an address on port 80801 is not
  // taken for ours. A null address is not ours either.
  std::string prefix = state.origin + "/";
  return uri && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

// Zoom keys: Ctrl with plus, minus, equals or 0, on the main keys or the keypad.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  // Shift turns equals into plus and minus into underscore on common layouts, and keypad 0 arrives
  // as KP_Insert when Num Lock is off, so both forms of each key are listed.
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
    case GDK_KEY_ZoomIn:
    case GDK_KEY_ZoomOut:
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  // Ctrl with the wheel is the pointer's way to zoom; plain scrolling passes on to the page.
  return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
}

gboolean on_any_event(GtkWidget*, GdkEvent* event, gpointer) {
  // The general "event" signal is used because a pinch has no signal of its own on a widget.
  return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  // Catches a zoom change that got past the input handlers. Setting 1.0 raises the notification
  // again, and the comparison then ends the recursion.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// Keeps only the editing entries of the page's context menu; no menu when none is left.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Walks a copy, because removing an item changes the menu's own list. Only the copied links are
  // freed at the end; the items are not.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The view shows our own pages only: other addresses, new windows and downloads are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto& state = *static_cast<WindowState*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // FALSE leaves the decision to WebKit, which loads the page. A blob: address fails this
      // test, as its prefix differs, and goes on to the next one.
      if (is_ours(state, uri)) return FALSE;
      if (uri && is_page_file(state.origin, uri)) {  // a file the pages made: saved, not shown
        // Turns the navigation into a download, which then reaches the save dialog set up by
        // handle_downloads.
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

void on_page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& state = *static_cast<WindowState*>(data);
  std::cerr << "quillet: the page process ended ("
            << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory") << ")";
  // The count covers the window's whole life and is never reset: endings one to three see 0, 1 and
  // 2 and reload, the fourth sees 3 and gives up.
  if (state.page_restarts++ < MAX_PAGE_RESTARTS) {
    std::cerr << "; reloading the page\n";
    webkit_web_view_reload(view);
  } else {
    std::cerr << "; giving up\n";
  }
}

void set_white_background(GtkWidget* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #FFFFFF; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

WebKitWebView* make_view(WebKitUserContentManager* manager) {
  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-back-forward-navigation-gestures", FALSE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, nullptr);
  // Page console messages on the terminal (standard error), for diagnosing a page.
  if (const char* console = std::getenv("QUILLET_CONSOLE"); console && std::string_view(console) == "1")
    g_object_set(settings, "enable-write-console-messages-to-stdout", TRUE, nullptr);
  // The content manager can be given only at construction. The new view has a floating reference,
  // which gtk_container_add in run_window takes over.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "settings", settings, nullptr));
  g_object_unref(settings);
  GdkRGBA white = {1.0, 1.0, 1.0, 1.0};
  webkit_web_view_set_background_color(view, &white);
  return view;
}

}  // namespace

// Answers false instead of ending the process when there is no display, so the caller can turn to
// browser mode. GTK_THEME is corrected before GTK starts, since GTK reads it from the environment:
// "Adwaita:dark" contains "dark" and becomes "Adwaita".
bool open_display(const char* app_name) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
  // The frame stays light: a dark variant asked for in the environment gives way to the default.
  if (const char* theme = std::getenv("GTK_THEME");
      theme && std::string_view(theme).find("dark") != std::string_view::npos)
    ::setenv("GTK_THEME", "Adwaita", 1);
  g_set_prgname("quillet");
  g_set_application_name(app_name);
  return gtk_init_check(nullptr, nullptr);
}

void run_window(const window::WindowHost& host) {
  const std::string& origin = host.origin;
  GtkSettings* gtk_settings = gtk_settings_get_default();
  g_object_set(gtk_settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  gchar* theme = nullptr;
  // The desktop's own settings can name a dark theme even when GTK_THEME is unset, so the name is
  // checked here as well. The string is a copy that must be freed.
  g_object_get(gtk_settings, "gtk-theme-name", &theme, nullptr);
  if (theme && std::string_view(theme).find("dark") != std::string_view::npos)
    g_object_set(gtk_settings, "gtk-theme-name", "Adwaita", nullptr);
  g_free(theme);

  WebKitWebContext* context = webkit_web_context_get_default();
  // make_view names no context, so its view uses this default one and gets the cache model.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WindowState state{origin};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), host.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), WIDTH, HEIGHT);
  GdkGeometry hints{};
  hints.min_width = MIN_WIDTH;
  hints.min_height = MIN_HEIGHT;
  // The flag says which fields of hints count: the window opens at 1440 by 900 and can shrink to
  // 1100 by 700.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  set_white_background(window);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserStyleSheet* style = webkit_user_style_sheet_new(NO_SELECTION_STYLE, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, style);
  webkit_user_style_sheet_unref(style);
  WebKitWebView* view = make_view(manager);

  // Attached before the first load, because its script is injected at document start. Its
  // destructor waits for running calls, so host.call must stay usable until this function returns.
  Bridge bridge(host.call, origin);
  bridge.attach(view, manager);
  g_object_unref(manager);  // the view holds it

  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
  g_signal_connect(view, "event", G_CALLBACK(on_any_event), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_process_ended), &state);

  // Shared with the host through set_actions. The destroy handler gets a bare pointer, kept valid
  // by this local until the loop has ended.
  auto controls = std::make_shared<GtkWindowControls>(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<GtkWindowControls*>(data)->forget_window();
                     gtk_main_quit();
                   }),
                   controls.get());

  ask_page_before_closing(GTK_WINDOW(window), view);
  handle_downloads(GTK_WINDOW(window), view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The bridge, policy and download handlers are all in place by now, so they cover the first page
  // too.
  webkit_web_view_load_uri(view, (origin + host.page).c_str());
  gtk_widget_show_all(window);
  host.set_actions(controls);
  // The title bar needs nothing more here: the light GTK theme gives the frame its colours.
  gtk_main();
  // The window is gone once the loop ends, so the host is told to drop its controls.
  host.set_actions(nullptr);
}

}  // namespace quillet::app::gui

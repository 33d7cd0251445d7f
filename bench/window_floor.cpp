// The floor of the window's start: the least a WebKitGTK program does to open one window on the
// pages and hear from them. It shows one GTK window holding one web view, loads the index page
// from the ui folder (file:), and gives the page a script message channel named as the
// program's bridge, with the bridge's own document-start script, so the page sends its first
// call as it does in the program. It answers nothing: on the first message it prints
// "first-message-at <milliseconds since the epoch>" and keeps running until it is killed.
//
// Usage: window_floor <ui folder> [query, e.g. "?selftest=1"]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <cstdio>
#include <cstdlib>

static const char* BRIDGE_SCRIPT =
    "(() => {"
    "  const handlers = window.webkit && window.webkit.messageHandlers;"
    "  const channel = handlers && handlers.quillet;"
    "  if (!channel || window.quillet) return;"
    "  async function call(name, ...args) {"
    "    return JSON.parse(await channel.postMessage(JSON.stringify([String(name), args])));"
    "  }"
    "  Object.defineProperty(window, 'quillet', { value: Object.freeze({ call }) });"
    "})();";

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)manager;
  (void)value;
  (void)reply;
  auto* seen = static_cast<gboolean*>(data);
  if (!*seen) {
    *seen = TRUE;
    printf("first-message-at %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    fflush(stdout);
  }
  return FALSE;  // left unanswered
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: window_floor <ui folder> [query]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  char* index = g_build_filename(argv[1], "index.html", NULL);
  char* uri = g_filename_to_uri(index, NULL, NULL);
  if (!uri) {
    fprintf(stderr, "window_floor: %s is not an absolute path\n", index);
    return 2;
  }
  char* address = g_strconcat(uri, argc > 2 ? argv[2] : "", NULL);

  gboolean seen = FALSE;
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-with-reply-received::quillet", G_CALLBACK(on_message), &seen);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "quillet", NULL);

  WebKitSettings* settings = webkit_settings_new();
  // The pages are modules beside each other; a file: page may load them.
  g_object_set(settings, "allow-file-access-from-file-urls", TRUE, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "settings", settings, NULL));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, address);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

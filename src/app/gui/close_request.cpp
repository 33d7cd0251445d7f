// A close request keeps the window and asks the page, which answers at once: true when it will
// ask the user (it then closes the window itself through close_window once the user agrees, or
// keeps it), false when nothing would be lost. Any other outcome closes the window as the user
// asked: no answer within ANSWER_WAIT_MS (a page still loading or stuck), a script failure, a
// page without the hook (a page from elsewhere).
#include "app/gui/close_request.h"

namespace quillet::app::gui {
namespace {

constexpr guint ANSWER_WAIT_MS = 1500;
constexpr const char* ASK_PAGE =
    "typeof window.quillet_close_request === 'function' && window.quillet_close_request() === true";

// One close request: settled by the page's answer or by the wait running out, whichever comes
// first; freed when both have come. Holds a reference to the window meanwhile.
struct Ask {
  GtkWidget* window;
  bool settled = false;
  int pending = 2;
};

void finish(Ask* ask, bool close) {
  if (!ask->settled) {
    ask->settled = true;
    if (close) gtk_widget_destroy(ask->window);
  }
  if (--ask->pending == 0) {
    g_object_unref(ask->window);
    delete ask;
  }
}

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool page_asks = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  finish(static_cast<Ask*>(data), !page_asks);
}

gboolean on_wait_over(gpointer data) {
  finish(static_cast<Ask*>(data), true);
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer view) {
  auto* ask = new Ask{GTK_WIDGET(g_object_ref(window))};
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), ASK_PAGE, -1, nullptr, nullptr, nullptr, on_answer, ask);
  g_timeout_add(ANSWER_WAIT_MS, on_wait_over, ask);
  return TRUE;  // the window stays until the page has answered
}

}  // namespace

void ask_page_before_closing(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), view);
}

}  // namespace quillet::app::gui

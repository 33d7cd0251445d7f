/*
 * Carries window actions from the calling thread to the GTK main loop. Each request pairs an
 * action with a weak reference to the controls, so one that outlives them is dropped.
 */
#include "app/gui/window_controls.h"

namespace quillet::app::gui {
namespace {

struct Request {
  std::weak_ptr<GtkWindowControls> controls;
  void (*action)(GtkWindow*);
};

}  // namespace

void GtkWindowControls::on_main_thread(void (*action)(GtkWindow*)) {
  // The controls must be owned by a shared_ptr; otherwise weak_from_this() is empty and the action
  // never runs.
  auto* request = new Request{weak_from_this(), action};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Request*>(data);
        if (auto controls = r->controls.lock(); controls && controls->window_) r->action(controls->window_);
        return G_SOURCE_REMOVE;
      },
      request, [](gpointer data) { delete static_cast<Request*>(data); });
}

void GtkWindowControls::minimize() { on_main_thread(gtk_window_iconify); }

void GtkWindowControls::maximize() { on_main_thread(gtk_window_maximize); }

void GtkWindowControls::close() {
  on_main_thread([](GtkWindow* window) { gtk_widget_destroy(GTK_WIDGET(window)); });
}

}  // namespace quillet::app::gui

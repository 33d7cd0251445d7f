#pragma once
// The actions of a GTK window (see common/window_actions.h).
//
// Thread safety: minimize, maximize and close may be called from any thread; each is carried
// to the GTK main thread and done there. forget_window() runs on the main thread when the
// window is destroyed; requests that arrive after it do nothing.
#include <gtk/gtk.h>

#include <memory>

#include "app/window_port.h"

namespace quillet::app::gui {

class GtkWindowControls : public WindowActions, public std::enable_shared_from_this<GtkWindowControls> {
 public:
  explicit GtkWindowControls(GtkWindow* window) : window_(window) {}

  void minimize() override;
  void maximize() override;
  void close() override;  // destroys the window, which ends the GTK loop

  void forget_window() { window_ = nullptr; }

 private:
  void on_main_thread(void (*action)(GtkWindow*));

  GtkWindow* window_;  // main thread only; null once the window is destroyed
};

}  // namespace quillet::app::gui

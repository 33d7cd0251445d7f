// The entry points of the window module, looked up by name when the program opens a window.
#include "app/gui/window.h"
#include "app/window_module.h"

extern "C" {

bool quillet_window_open_display() { return quillet::app::gui::open_display(); }

void quillet_window_run(quillet::api::API* api, const char* origin, const char* page) {
  quillet::app::gui::run_window(*api, origin, page);
}

}  // extern "C"

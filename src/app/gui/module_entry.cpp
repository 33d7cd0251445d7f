// The one entry of the window module, looked up by name when the program opens a window.
#include "app/gui/window.h"
#include "app/window_port.h"

namespace {

const quillet::window::WindowTable TABLE = {
    .open_display = &quillet::app::gui::open_display,
    .run = &quillet::app::gui::run_window,
};

}  // namespace

extern "C" const quillet::window::WindowTable* quillet_window_table() { return &TABLE; }

#pragma once
// Loads the window module (see app/window_port.h).
#include <string>

#include "app/window_port.h"

namespace quillet::app {

// The module's table; nullptr with `why` set when it is missing or cannot be loaded.
const window::WindowTable* load_window_module(std::string& why);

}  // namespace quillet::app

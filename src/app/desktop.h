#pragma once
// `quillet` without a command: the desktop window, or browser mode when there is no display.
namespace quillet::app {

// Runs the start-up sequence and the window loop; answers the exit status once the window is
// closed. Failures escape to the caller's crash hook.
int run_desktop();

}  // namespace quillet::app

/*
 * Loads the window module, looks up its entry by name and hands on the table that the entry
 * answers.
 */
#include "app/window_module.h"

#include <dlfcn.h>

#include "platform/modules.h"

namespace quillet::app {

const window::WindowTable* load_window_module(std::string& why) {
  void* handle = platform::load_module(window::WINDOW_MODULE, why);
  if (!handle) return nullptr;
  auto* entry = reinterpret_cast<const window::WindowTable* (*)()>(::dlsym(handle, window::WINDOW_ENTRY));
  const window::WindowTable* table = entry ? entry() : nullptr;
  // Reached when the symbol is not found and also when the entry itself answers null.
  if (!table) why = std::string("the module ") + window::WINDOW_MODULE + " lacks its entry " + window::WINDOW_ENTRY;
  return table;  // the module stays loaded until the process ends
}

}  // namespace quillet::app

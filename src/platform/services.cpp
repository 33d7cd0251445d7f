#include "platform/services.h"

#include <dlfcn.h>

#include <string>

#include "common/errors.h"
#include "platform/modules.h"

// Weak references: a program that links a module's objects in resolves them at link time; in
// the program itself they stay null and the module is loaded instead.
extern "C" {
__attribute__((weak)) const quillet::services::ServiceTable* quillet_services_table();
__attribute__((weak)) const quillet::services::CalendarTable* quillet_calendar_table();
}

namespace quillet::services {
namespace {

// What a module answers when it is loaded: its table, or why there is none.
template <class Table>
struct Loaded {
  const Table* table = nullptr;
  std::string why;
};

template <class Table>
Loaded<Table> load(const char* file, const char* entry, const Table* (*linked)()) {
  if (linked) return {linked(), {}};
  Loaded<Table> out;
  void* handle = platform::load_module(file, out.why);
  if (!handle) return out;
  auto* answer = reinterpret_cast<const Table* (*)()>(::dlsym(handle, entry));
  out.table = answer ? answer() : nullptr;
  if (!out.table) out.why = std::string("the module ") + file + " has no entry " + entry;
  return out;
}

template <class Table>
const Table& table_of(const Loaded<Table>& loaded) {
  if (!loaded.table) fail("ServiceUnavailable", loaded.why);
  return *loaded.table;
}

}  // namespace

const ServiceTable& get() {
  static const Loaded<ServiceTable> loaded = load(SERVICES_MODULE, SERVICES_ENTRY, &quillet_services_table);
  return table_of(loaded);
}

const CalendarTable& calendar() {
  static const Loaded<CalendarTable> loaded = load(CALENDAR_MODULE, CALENDAR_ENTRY, &quillet_calendar_table);
  return table_of(loaded);
}

}  // namespace quillet::services

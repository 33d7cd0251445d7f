/*
 * Names an exception for the log: a Failure by its own kind, others by their readable dynamic type
 * name.
 */
#include "common/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quillet {

std::string failure_kind(const std::exception& e) {
  if (auto* f = dynamic_cast<const Failure*>(&e)) return f->kind();
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, hence free.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

}  // namespace quillet

/*
 * Ends the process by SIGKILL, which no handler can catch, when names match.
 */
#include "common/halt_point.h"

#include <csignal>
#include <cstdlib>

namespace quillet {

void halt_point(std::string_view point) {
  const char* wanted = std::getenv("QUILLET_TEST_HALT_AT");
  if (wanted && point == wanted) std::raise(SIGKILL);
}

}  // namespace quillet

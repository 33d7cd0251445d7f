// The weights in force; see weights.h.
#include "backend/memory/weights.h"

#include <cmath>

#include "common/convert.h"

namespace quillet::memory {

// Stored weights are taken whole or not at all: weights_of fetches the setting, read_weights
// checks its shape, and this range test decides, so one bad entry brings back all the defaults.
bool weights_in_range(const Weights& w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    // NaN needs the isfinite test, because both comparisons are false for it.
    if (!std::isfinite(w[i]) || w[i] < WEIGHT_MIN[i] || w[i] > WEIGHT_MAX[i]) return false;
  }
  return true;
}

std::optional<Weights> read_weights(const Json& value) {
  Weights w{};
  if (!value.is_array() || value.size() != w.size()) return std::nullopt;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!value[i].is_number()) return std::nullopt;
    w[i] = value[i].get<double>();
  }
  if (!weights_in_range(w)) return std::nullopt;
  return w;
}

Weights weights_of(const Json& settings) {
  if (!settings.is_object()) return W;
  return read_weights(field(settings, "memory_weights")).value_or(W);
}

}  // namespace quillet::memory

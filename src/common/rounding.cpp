#include "common/rounding.h"

#include <charconv>
#include <cmath>

namespace quillet {

double round_half_even(double x) {
  if (!std::isfinite(x)) return x;
  double floor = std::floor(x);
  double diff = x - floor;
  if (diff > 0.5) return floor + 1.0;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

double round_to(double x, int digits) {
  if (!std::isfinite(x)) return x;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  if (res.ec != std::errc()) return x;
  double out = x;
  std::from_chars(buf, res.ptr, out);
  return out;
}

}  // namespace quillet
